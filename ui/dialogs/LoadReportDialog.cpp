#include "ui/dialogs/LoadReportDialog.h"

#include "ui/dialogs/DialogStyle.h"
#include "ui/kit/Theme.h"
#include "ui/models/LoadReport.h"

namespace velmora::ui
{
using brevont::ui::Theme;

LoadReportDialog::LoadReportDialog()
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    text.setMultiLine (true, true);
    text.setReadOnly (true);
    text.setScrollbarsShown (true);
    text.setPopupMenuEnabled (true);
    copyButton.onClick = [this] { copyToClipboard(); };
    closeButton.onClick = [this] { hide(); };
    addAndMakeVisible (text);
    addAndMakeVisible (copyButton);
    addAndMakeVisible (closeButton);
    setVisible (false);
}

LoadReportDialog::~LoadReportDialog() = default;

int LoadReportDialog::r (float designSize) const
{
    return designLength (designSize, dialogScaleFor (getWidth()));
}

void LoadReportDialog::show (juce::String newSummary, juce::StringArray newLines)
{
    summary = std::move (newSummary);
    lines = std::move (newLines);
    // A blank line between the warnings tells a long one that wraps from the next.
    text.setText (lines.joinIntoString ("\n\n"), false);
    text.moveCaretToTop (false);
    setVisible (true);
    toFront (true);
    resized();
    grabKeyboardFocus();
    repaint();
}

void LoadReportDialog::hide()
{
    setVisible (false);
}

juce::String LoadReportDialog::getReportText() const
{
    return load_report::plainText (summary, lines);
}

void LoadReportDialog::copyToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard (getReportText());
}

bool LoadReportDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        hide();
        return true;
    }
    return false;
}

void LoadReportDialog::applyTextStyle()
{
    const auto s = dialogScaleFor (getWidth());
    if (approxEqual (s, styledScale))
        return;
    styledScale = s;
    text.setFont (dialogFont (14.0f * s, false));
    text.applyFontToAllText (dialogFont (14.0f * s, false));
    text.setColour (juce::TextEditor::backgroundColourId, Theme::dialogButtonBg);
    text.setColour (juce::TextEditor::textColourId, Theme::interfaceText.withAlpha ((juce::uint8) 0xE0));
    text.setColour (juce::TextEditor::outlineColourId, Theme::popupPanelOutline.withAlpha ((juce::uint8) 0xB8));
    text.setColour (juce::TextEditor::focusedOutlineColourId, Theme::popupPanelOutline.withAlpha ((juce::uint8) 0xB8));
    text.setColour (juce::TextEditor::highlightColourId, Theme::accentPrimary.withAlpha ((juce::uint8) 0x80));
    text.setIndents (r (10), r (8));
}

juce::Rectangle<int> LoadReportDialog::titleArea() const
{
    return { panelBounds.getX() + r (24), panelBounds.getY() + r (18), std::max (0, panelBounds.getWidth() - 2 * r (24)),
             r (25) };
}

void LoadReportDialog::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto panelWidth = std::max (1, std::min (r (820), w - r (80)));
    const auto panelHeight = std::max (1, std::min (r (560), h - r (60)));
    panelBounds = { w / 2 - panelWidth / 2, h / 2 - panelHeight / 2, panelWidth, panelHeight };
    applyTextStyle();

    const auto title = titleArea();
    const auto rowHeight = r (34);
    const auto rowY = panelBounds.getBottom() - r (18) - rowHeight;
    const auto buttonWidth = r (112);
    closeButton.setBounds (title.getRight() - buttonWidth, rowY, buttonWidth, rowHeight);
    copyButton.setBounds (closeButton.getX() - r (10) - buttonWidth, rowY, buttonWidth, rowHeight);

    // Under the title the summary line, then the list down to the buttons.
    const auto top = title.getBottom() + r (4) + r (22) + r (8);
    text.setBounds (title.getX(), top, title.getWidth(), std::max (0, rowY - r (14) - top));
}

void LoadReportDialog::paint (juce::Graphics& g)
{
    const auto s = dialogScaleFor (getWidth());
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x57));

    paintDialogPanel (g, panelBounds, s);

    const auto title = titleArea();
    g.setFont (dialogFont (16.0f * s, true));
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0xF5));
    g.drawText ("Load Report", title, juce::Justification::centredLeft, false);

    g.setFont (dialogFont (14.0f * s, false));
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0xC7));
    g.drawFittedText (summary, title.withY (title.getBottom() + r (4)).withHeight (r (22)),
                      juce::Justification::centredLeft, 1, 0.9f);
}
} // namespace velmora::ui
