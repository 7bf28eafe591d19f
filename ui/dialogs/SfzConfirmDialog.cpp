#include "ui/dialogs/SfzConfirmDialog.h"

#include "ui/dialogs/DialogStyle.h"
#include "ui/dialogs/MessageLineBreaks.h"
#include "ui/kit/Theme.h"

#include <cmath>

namespace velmora::ui
{
using brevont::ui::Theme;

SfzConfirmDialog::DialogButton::DialogButton (const juce::String& name) : juce::Button (name)
{
    setButtonText (name);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SfzConfirmDialog::DialogButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto* top = getTopLevelComponent();
    const auto s = dialogScaleFor (top != nullptr ? top->getWidth() : getWidth());
    const auto shape = halfPixelInside (getLocalBounds());
    const auto corner = 5.0f * s;

    auto fill = Theme::dialogButtonBg;
    if (down)
        fill = fill.interpolatedWith (Theme::accentPrimary, 0.28f);
    else if (highlighted)
        fill = fill.brighter (0.08f);
    g.setColour (fill);
    g.fillRoundedRectangle (shape, corner);

    juce::Colour outline;
    if (destructive)
        outline = Theme::destructiveText.withAlpha ((juce::uint8) (highlighted ? 0xE0 : 0x9E));
    else if (down)
        outline = Theme::accentPrimary.withAlpha ((juce::uint8) 0xDB);
    else
        outline = Theme::popupPanelOutline.withAlpha ((juce::uint8) (highlighted ? 0xEB : 0xB8));
    g.setColour (outline);
    g.drawRoundedRectangle (shape, corner, std::max (s, 1.0f));

    g.setFont (dialogFont (14.0f * s, true));
    g.setColour (destructive ? Theme::destructiveText.withAlpha ((juce::uint8) (down ? 0xC7 : 0xFA))
                             : Theme::interfaceText.withAlpha ((juce::uint8) 0xF0));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

SfzConfirmDialog::SfzConfirmDialog()
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    confirmButton = std::make_unique<DialogButton> ("OK");
    secondaryButton = std::make_unique<DialogButton> ("Secondary");
    cancelButton = std::make_unique<DialogButton> ("Cancel");
    confirmButton->onClick = [this] { confirm(); };
    secondaryButton->onClick = [this] { runSecondary(); };
    cancelButton->onClick = [this] { cancel(); };
    for (auto* b : { confirmButton.get(), secondaryButton.get(), cancelButton.get() })
        addAndMakeVisible (*b);
    setVisible (false);
}

SfzConfirmDialog::~SfzConfirmDialog() = default;

float SfzConfirmDialog::getScale() const noexcept
{
    return dialogScaleFor (getWidth());
}

int SfzConfirmDialog::r (float v) const
{
    return designLength (v, getScale());
}

void SfzConfirmDialog::clearDestructive()
{
    confirmButton->destructive = false;
    confirmButton->repaint();
}

void SfzConfirmDialog::prepare (juce::String newTitle, juce::String newMessage)
{
    compactLayout = false;
    waiting = false;
    clearDestructive();
    title = std::move (newTitle);
    message = std::move (newMessage);
    onConfirm = nullptr;
    onSecondary = nullptr;
    onCancel = nullptr;
    longMessage = false;
    keptClear = {};
}

void SfzConfirmDialog::present()
{
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
    resized();
    repaint();
}

void SfzConfirmDialog::show (juce::String newTitle, juce::String newMessage, juce::String confirmText,
                             juce::String cancelText, std::function<void()> action)
{
    prepare (std::move (newTitle), std::move (newMessage));
    onConfirm = std::move (action);
    confirmButton->setButtonText (confirmText);
    confirmButton->setVisible (true);
    secondaryButton->setVisible (false);
    cancelButton->setButtonText (cancelText);
    cancelButton->setVisible (cancelText.isNotEmpty());
    present();
}

void SfzConfirmDialog::showMessage (juce::String newTitle, juce::String newMessage, juce::String buttonText)
{
    prepare (std::move (newTitle), std::move (newMessage));
    confirmButton->setButtonText (buttonText);
    confirmButton->setVisible (true);
    secondaryButton->setVisible (false);
    cancelButton->setVisible (false);
    present();
}

void SfzConfirmDialog::showWaiting (juce::String newTitle, juce::String newMessage, juce::String buttonText,
                                    std::function<void()> cancelAction)
{
    prepare (std::move (newTitle), std::move (newMessage));
    waiting = true;
    onCancel = std::move (cancelAction);
    confirmButton->setVisible (false);
    secondaryButton->setVisible (false);
    cancelButton->setButtonText (buttonText);
    cancelButton->setVisible (true);
    present();
}

void SfzConfirmDialog::showChoice (juce::String newTitle, juce::String newMessage, juce::String confirmText,
                                   juce::String secondText, juce::String cancelText,
                                   std::function<void()> confirmAction, std::function<void()> secondAction)
{
    prepare (std::move (newTitle), std::move (newMessage));
    onConfirm = std::move (confirmAction);
    onSecondary = std::move (secondAction);
    confirmButton->setButtonText (confirmText);
    secondaryButton->setButtonText (secondText);
    cancelButton->setButtonText (cancelText);
    confirmButton->setVisible (true);
    secondaryButton->setVisible (true);
    // A choice without a way out (the About box) shows no empty third button.
    cancelButton->setVisible (cancelText.isNotEmpty());
    present();
}

void SfzConfirmDialog::setWaitingMessage (juce::String newMessage)
{
    if (! waiting || ! isVisible() || newMessage == message)
        return;
    message = std::move (newMessage);
    repaint();
}

void SfzConfirmDialog::hide()
{
    onConfirm = nullptr;
    onSecondary = nullptr;
    onCancel = nullptr;
    longMessage = compactLayout = waiting = false;
    keptClear = {};
    clearDestructive();
    setVisible (false);
}

void SfzConfirmDialog::keepClearOf (juce::Rectangle<int> area)
{
    keptClear = area;
    resized();
    repaint();
}

bool SfzConfirmDialog::hitTest (int x, int y)
{
    return ! keptClear.contains (x, y);
}

void SfzConfirmDialog::confirm()
{
    auto action = std::exchange (onConfirm, nullptr);
    hide();
    if (action)
        action();
}

void SfzConfirmDialog::cancel()
{
    if (! cancelButton->isVisible())
        return;
    auto action = std::exchange (onCancel, nullptr);
    hide();
    if (action)
        action();
}

void SfzConfirmDialog::runSecondary()
{
    auto action = std::exchange (onSecondary, nullptr);
    hide();
    if (action)
        action();
}

void SfzConfirmDialog::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto panelWidth = longMessage     ? std::min (r (760), w - r (80))
                            : compactLayout ? std::min (r (410), w - r (40))
                                            : std::min (r (420), w - r (40));
    auto wanted = r (compactLayout ? 154.0f : 194.0f);
    if (longMessage)
    {
        // As tall as the message wrapped at the panel's width (at least the usual height): the padding,
        // the title row and the button row around it.
        const auto textWidth = std::max (1, panelWidth - 2 * r (24));
        const auto textHeight = (int) std::ceil (wrappedMessage (textWidth).getBoundingBox (0, -1, true).getBottom());
        wanted = std::max (wanted, 2 * r (20) + r (25) + r (8) + textHeight + r (6) + r (48));
    }
    const auto panelHeight = std::min (wanted, h - r (60));
    panelBounds = { w / 2 - panelWidth / 2, h / 2 - panelHeight / 2, panelWidth, panelHeight };
    if (panelBounds.intersects (keptClear))
    {
        const auto gap = r (12);
        if (const auto below = keptClear.getBottom() + gap; below + panelHeight <= h - gap)
            panelBounds.setY (below);
        else if (const auto above = keptClear.getY() - gap - panelHeight; above >= gap)
            panelBounds.setY (above);
    }

    const auto padX = r (24), padY = r (compactLayout ? 13.0f : 18.0f);
    const auto inner = juce::Rectangle<int> (panelBounds.getX() + padX, panelBounds.getY() + padY,
                                             std::max (0, panelBounds.getWidth() - 2 * padX),
                                             std::max (0, panelBounds.getHeight() - 2 * padY));
    const auto rowHeight = std::min (inner.getHeight(), r (compactLayout ? 32.0f : 34.0f));
    const auto rowY = inner.getBottom() - rowHeight;
    const auto threeButtons = secondaryButton->isVisible() && cancelButton->isVisible();
    auto right = inner.getRight();
    auto room = inner.getWidth();
    const auto place = [&] (DialogButton& b, int wantedWidth, bool gapAfter) {
        const auto bw = std::min (room, wantedWidth);
        b.setBounds (right - bw, rowY, bw, rowHeight);
        right -= bw;
        room -= bw;
        if (gapAfter)
        {
            const auto gap = std::min (room, r (10));
            right -= gap;
            room -= gap;
        }
    };
    const auto buttonWidth = r (threeButtons ? 96.0f : 112.0f);
    if (threeButtons)
    {
        place (*cancelButton, buttonWidth, true);
        place (*secondaryButton, buttonWidth, true);
        place (*confirmButton, buttonWidth, false);
    }
    else if (secondaryButton->isVisible())
    {
        place (*secondaryButton, buttonWidth, true);
        place (*confirmButton, buttonWidth, false);
    }
    else if (confirmButton->isVisible() && cancelButton->isVisible())
    {
        place (*confirmButton, compactLayout ? r (200) : buttonWidth, true);
        place (*cancelButton, compactLayout ? r (92) : buttonWidth, false);
    }
    else if (confirmButton->isVisible())
        place (*confirmButton, buttonWidth, false);
    else if (cancelButton->isVisible())
        place (*cancelButton, buttonWidth, false);
}

juce::GlyphArrangement SfzConfirmDialog::wrappedMessage (int width) const
{
    // Wrapped at word boundaries at the font's own width, never squeezed; a long path breaks after one of
    // its separators, never inside a word. A pixel to spare, so that the layout's own measure of a line
    // never finds it a hair too wide and breaks it again.
    const auto font = dialogFont (14.0f * getScale(), false);
    const auto lines = breakIntoLines (message, (float) width - 1.0f,
                                       [&font] (const juce::String& text) { return font.getStringWidthFloat (text); });
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, lines.joinIntoString ("\n"), 0.0f, font.getAscent(), (float) width,
                             juce::Justification::topLeft);
    return glyphs;
}

juce::Rectangle<int> SfzConfirmDialog::getTextBox() const
{
    const auto padX = r (24), padY = r (compactLayout ? 15.0f : 20.0f);
    auto inner = juce::Rectangle<int> (panelBounds.getX() + padX, panelBounds.getY() + padY,
                                       std::max (0, panelBounds.getWidth() - 2 * padX),
                                       std::max (0, panelBounds.getHeight() - 2 * padY));
    inner.removeFromBottom (std::min (inner.getHeight(), r (compactLayout ? 42.0f : 48.0f)));
    return inner;
}

juce::Rectangle<int> SfzConfirmDialog::getMessageArea() const
{
    auto inner = getTextBox();
    inner.removeFromTop (std::min (inner.getHeight(), r (25)));
    inner.removeFromTop (std::min (inner.getHeight(), r (8)));
    return inner;
}

void SfzConfirmDialog::paint (juce::Graphics& g)
{
    const auto s = getScale();
    {
        juce::Graphics::ScopedSaveState dimmed (g);
        g.excludeClipRegion (keptClear);
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x57));
    }

    paintDialogPanel (g, panelBounds, s);

    auto inner = getTextBox();
    const auto titleArea = inner.removeFromTop (std::min (inner.getHeight(), r (25)));
    g.setFont (dialogFont (16.0f * s, true));
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0xF5));
    g.drawText (title, titleArea, juce::Justification::centredLeft, false);

    const auto area = getMessageArea();
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (area);
    g.setFont (dialogFont (14.0f * s, false));
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0xC7));
    if (waiting)
        g.drawText (message, area, juce::Justification::centred, false);
    else if (const auto wrapped = wrappedMessage (area.getWidth());
             longMessage || wrapped.getBoundingBox (0, -1, true).getBottom() <= (float) area.getHeight())
        wrapped.draw (g, juce::AffineTransform::translation ((float) area.getX(), (float) area.getY()));
    else
        g.drawFittedText (message, area, juce::Justification::topLeft, 5, 0.9f); // squeezed: too long to wrap
}
} // namespace velmora::ui
