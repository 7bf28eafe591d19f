#include "ui/widgets/ValueEditDialog.h"

#include "ui/kit/Theme.h"

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;

juce::Component::SafePointer<ValueEditDialog> currentDialog;

bool hasNoModifier (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
}
} // namespace

ValueEditDialog::ValueEditDialog (const juce::String& title, const juce::String& initialText, CommitCallback commit,
                                  CancelCallback cancelled)
    : onCommit (std::move (commit)), onCancel (std::move (cancelled))
{
    setWantsKeyboardFocus (true);
    titleLabel.setText (title, juce::dontSendNotification);

    editor.setText (initialText, false);
    editor.setSelectAllWhenFocused (true);
    editor.setJustification (juce::Justification::centred);
    editor.setIndents (4, 0);
    editor.setFont (juce::Font (14.0f, juce::Font::bold));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF181818));
    editor.setColour (juce::TextEditor::textColourId, Theme::interfaceText);
    editor.setColour (juce::TextEditor::highlightColourId, Theme::interfaceText.withAlpha ((juce::uint8) 0x33));
    editor.setColour (juce::TextEditor::highlightedTextColourId, Theme::interfaceText);
    editor.setColour (juce::TextEditor::outlineColourId, Theme::popupPanelOutline.withAlpha ((juce::uint8) 0xB8));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, Theme::accentPrimary.withAlpha ((juce::uint8) 0xB8));
    editor.onReturnKey = [this] { commitAndClose(); };
    editor.onEscapeKey = [this] { cancel(); };
    editor.onFocusLost = [this] { editorFocusLost(); };
    addAndMakeVisible (editor);
}

ValueEditDialog::~ValueEditDialog()
{
    stopListeningForOutsideClicks();
    if (ancestor != nullptr)
        ancestor->removeComponentListener (this);
    if (currentDialog.getComponent() == this)
        currentDialog = nullptr;
}

ValueEditDialog* ValueEditDialog::getCurrent()
{
    return currentDialog.getComponent();
}

juce::Rectangle<int> ValueEditDialog::compactPlacement (juce::Rectangle<int> a, bool fromBounds, int ancestorWidth,
                                                         int ancestorHeight)
{
    auto w = fromBounds ? juce::jmax (76, a.getWidth()) : 76;
    w = juce::jmin (w, 220);

    const auto r = juce::jmax (0, ancestorWidth - 12);
    auto x = a.getRight() + 4 + w <= r + 6 ? a.getRight() + 4 : a.getX() - w - 4;
    if (x < 6)
        x = a.getX() > 5 ? juce::jmin (a.getX(), r + 6 - w) : 6;

    const auto c = a.getY() + a.getHeight() / 2 - 13;
    const auto b = juce::jmax (0, ancestorHeight - 12);
    const auto y = c > 5 ? juce::jmin (c, b - 20) : 6;

    // A window narrower or lower than the field would otherwise push it off the top or left edge.
    return { juce::jmax (0, x), juce::jmax (0, y), w, compactHeight };
}

void ValueEditDialog::showFor (juce::Component& anchor, const juce::String& title, const juce::String& initialText,
                               CommitCallback onCommit, CancelCallback onCancel, juce::Rectangle<int> bounds,
                               Validator validator)
{
    auto* top = anchor.getTopLevelComponent();

    if (auto* open = currentDialog.getComponent(); open != nullptr && ! open->closing)
        open->cancel();

    auto* dialog = new ValueEditDialog (title, initialText, std::move (onCommit), std::move (onCancel));
    currentDialog = dialog;
    dialog->validator = std::move (validator);
    const auto numeric = (bool) dialog->validator;
    if (numeric)
        dialog->editor.setInputRestrictions (maxNumericCharacters, "0123456789");

    dialog->setVisible (true);
    top->addChildComponent (dialog);
    dialog->ancestor = top;
    top->addComponentListener (dialog);

    const auto fromBounds = bounds.getWidth() >= 1 && bounds.getHeight() >= 1;
    const auto area = top->getLocalArea (&anchor, fromBounds ? bounds : anchor.getLocalBounds());
    dialog->setBounds (compactPlacement (area, fromBounds, top->getWidth(), top->getHeight()));

    if (numeric)
    {
        dialog->titleLabel.setText (title, juce::dontSendNotification);
        dialog->titleLabel.setColour (juce::Label::textColourId, Theme::interfaceText);
        dialog->addAndMakeVisible (dialog->titleLabel);
        dialog->addAndMakeVisible (dialog->moveButton);
        dialog->addAndMakeVisible (dialog->cancelButton);
        dialog->moveButton.onClick = [dialog] { dialog->commitAndClose(); };
        dialog->cancelButton.onClick = [dialog] { dialog->cancel(); };
        dialog->setBounds (top->getWidth() / 2 - numericWidth / 2, top->getHeight() / 2 - numericHeight / 2,
                           numericWidth, numericHeight);
    }

    dialog->toFront (true);
    dialog->grabKeyboardFocus();
    dialog->editor.grabKeyboardFocus();
    dialog->editor.selectAll();

    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<ValueEditDialog> (dialog)]
        {
            if (safe != nullptr)
                safe->focusEditor();
        });
}

void ValueEditDialog::focusEditor()
{
    armed = true;
    if (! listeningForOutsideClicks)
    {
        listeningForOutsideClicks = true;
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }
}

void ValueEditDialog::editorFocusLost()
{
    // A click moves the keyboard focus before the global mouse listeners hear it, so a focus loss while
    // a button is down belongs to a click, which the outside-click handling cancels; only focus moved
    // by the keyboard (or programmatically) commits.
    if (armed && ! validator && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        commitAndClose();
}

void ValueEditDialog::commitAndClose()
{
    if (closing)
        return;

    const auto text = editor.getText().trim();
    if (validator && ! validator (text))
    {
        editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (rejectedOutline));
        editor.selectAll();
        editor.grabKeyboardFocus();
        return;
    }

    // Close first: a callback that opens another popup must find this one closing.
    auto commit = onCommit;
    closeAsync();
    if (commit)
        commit (text);
}

void ValueEditDialog::cancel()
{
    if (closing)
        return;
    auto cancelled = onCancel;
    closeAsync();
    if (cancelled)
        cancelled();
}

void ValueEditDialog::closeAsync()
{
    closing = true;
    stopListeningForOutsideClicks();
    if (currentDialog.getComponent() == this)
        currentDialog = nullptr;

    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<ValueEditDialog> (this)]
        {
            delete safe.getComponent();
        });
}

void ValueEditDialog::stopListeningForOutsideClicks()
{
    if (listeningForOutsideClicks)
    {
        listeningForOutsideClicks = false;
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    }
}

void ValueEditDialog::componentBeingDeleted (juce::Component& component)
{
    // The window goes away first (a plug-in editor closed with the popup open): close without callbacks,
    // which may reach into the dying window, and leave nothing listening to the mouse.
    component.removeComponentListener (this);
    ancestor = nullptr;
    closing = true;
    delete this;
}

bool ValueEditDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey && hasNoModifier (key))
    {
        commitAndClose();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey && hasNoModifier (key))
    {
        cancel();
        return true;
    }
    return false;
}

void ValueEditDialog::mouseDown (const juce::MouseEvent& e)
{
    if (closing)
        return;
    if (e.eventComponent == this || isParentOf (e.eventComponent))
        editor.grabKeyboardFocus();
    else
        cancel();
}

void ValueEditDialog::paint (juce::Graphics& g)
{
    const auto area = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1.0f),
                                              juce::jmax (0.0f, (float) getHeight() - 1.0f));
    g.setColour (Theme::dialogPanelBg.withAlpha ((juce::uint8) 0xF7));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (Theme::accentPrimary.withAlpha ((juce::uint8) 0xB8));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

void ValueEditDialog::resized()
{
    if (! validator)
    {
        editor.setBounds (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2));
        return;
    }

    const auto iw = juce::jmax (0, getWidth() - 24);
    auto left = juce::jmax (0, getHeight() - 24);
    auto y = 12;
    const auto take = [&left, &y] (int wanted)
    {
        const auto h = juce::jmin (wanted, left);
        left -= h;
        const auto top = y;
        y += h;
        return juce::Range<int> (top, top + h);
    };

    const auto titleRow = take (24);
    titleLabel.setBounds (12, titleRow.getStart(), iw, titleRow.getLength());
    take (4);
    const auto editorRow = take (28);
    editor.setBounds (12, editorRow.getStart(), iw, editorRow.getLength());
    take (10);
    const auto cw = juce::jmin (iw, 120);
    const auto gap = juce::jmin (iw - cw, 8);
    cancelButton.setBounds (12, y, cw, left);
    moveButton.setBounds (12 + cw + gap, y, iw - cw - gap, left);
}
} // namespace velmora::ui
