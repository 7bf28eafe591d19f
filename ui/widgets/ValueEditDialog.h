#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::ui
{
/** The editor's small text-entry popup. Without a validator it is a one-line field beside the control
    that opened it (Return or leaving the field commits, Escape or a click elsewhere cancels); with one
    it is a 280 x 120 box centred in the window with a title, a digits-only field and "Cancel" / "Move",
    accepting only what the validator agrees to. One is open at a time; it is a non-owned child of the
    anchor's top-level component and deletes itself asynchronously after a commit or cancel, or at once
    and without callbacks when that top-level component is deleted. Callbacks that reach a component
    must hold a SafePointer to it. Message thread only. */
class ValueEditDialog : public juce::Component, private juce::ComponentListener
{
public:
    using CommitCallback = std::function<void (const juce::String&)>;
    using CancelCallback = std::function<void()>;
    using Validator = std::function<bool (const juce::String&)>;

    ~ValueEditDialog() override;

    /** Opens the popup for anchor, cancelling (onCancel) any popup already open. bounds, in the anchor's
        coordinates, is the area the compact field sits beside (the whole anchor when empty). */
    static void showFor (juce::Component& anchor, const juce::String& title, const juce::String& initialText,
                         CommitCallback onCommit, CancelCallback onCancel, juce::Rectangle<int> bounds = {},
                         Validator validator = {});

    /** The open popup, or null. */
    static ValueEditDialog* getCurrent();

    /** Where the compact field goes, in the ancestor's coordinates: beside anchorArea (the anchor or its
        bounds converted to the ancestor; fromBounds when bounds were given, which widens the field to
        them), 26 high, 76 to 220 wide, kept at x, y >= 0 in windows smaller than the field. */
    static juce::Rectangle<int> compactPlacement (juce::Rectangle<int> anchorArea, bool fromBounds, int ancestorWidth,
                                                  int ancestorHeight);

    static constexpr int compactHeight = 26;
    static constexpr int numericWidth = 280;
    static constexpr int numericHeight = 120;
    static constexpr int maxNumericCharacters = 9;
    static constexpr juce::uint32 rejectedOutline = 0xFFFF0000;

    juce::TextEditor& getEditor() noexcept { return editor; }
    juce::TextButton& getMoveButton() noexcept { return moveButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    bool isArmed() const noexcept { return armed; }
    bool isClosing() const noexcept { return closing; }
    bool isListeningForOutsideClicks() const noexcept { return listeningForOutsideClicks; }

    bool keyPressed (const juce::KeyPress&) override;
    /** Clicks on the popup and, once armed, every click anywhere (global mouse listener). */
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ValueEditDialog (const juce::String& title, const juce::String& initialText, CommitCallback, CancelCallback);

    void focusEditor();
    void commitAndClose();
    void cancel();
    void closeAsync();
    void stopListeningForOutsideClicks();
    void editorFocusLost();
    void componentBeingDeleted (juce::Component&) override;

    CommitCallback onCommit;
    Validator validator;
    CancelCallback onCancel;
    juce::TextEditor editor;
    juce::Label titleLabel;
    juce::TextButton moveButton { "Move" };
    juce::TextButton cancelButton { "Cancel" };
    bool closing = false;
    bool armed = false;
    bool listeningForOutsideClicks = false;
    juce::Component::SafePointer<juce::Component> ancestor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueEditDialog)
};
} // namespace velmora::ui
