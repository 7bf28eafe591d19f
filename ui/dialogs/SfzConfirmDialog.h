#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora::ui
{
/** The editor's own modal dialog for short questions and notices: lies over the whole editor, dims it
    and shows a panel with a title, a message and up to three buttons. Four forms: a confirmation
    (action and optional cancel), a message with one button, a waiting notice whose one button cancels
    the wait, and a choice between two actions and cancel. Every show replaces what was shown (the
    replaced actions are dropped unrun); every closing path takes its action out and hides the dialog
    before running it, so the action may show the dialog again. Message thread only. */
class SfzConfirmDialog : public juce::Component
{
public:
    class DialogButton : public juce::Button
    {
    public:
        explicit DialogButton (const juce::String& name);
        /** Outline and text in the destructive colour, for an action that deletes something. */
        bool destructive = false;

    protected:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    SfzConfirmDialog();
    ~SfzConfirmDialog() override;

    void show (juce::String title, juce::String message, juce::String confirmText, juce::String cancelText,
               std::function<void()> action);
    void showMessage (juce::String title, juce::String message, juce::String buttonText);
    void showWaiting (juce::String title, juce::String message, juce::String buttonText,
                      std::function<void()> cancelAction);
    /** Three choices; with an empty cancel text only the first two buttons show. */
    void showChoice (juce::String title, juce::String message, juce::String confirmText, juce::String secondText,
                     juce::String cancelText, std::function<void()> confirmAction, std::function<void()> secondAction);

    /** While the waiting form shows, replaces its message (a progress text) and repaints; nothing
        otherwise. */
    void setWaitingMessage (juce::String newMessage);

    void hide();

    /** After a show operation: an area (in the dialog's coordinates) that stays in sight and in reach
        while the dialog shows, such as the toast with the report the question belongs to. The panel
        moves below it (above it when there is no room below), the area is not dimmed and clicks there
        pass through to what lies under it. The next show or hide forgets it. */
    void keepClearOf (juce::Rectangle<int> area);
    juce::Rectangle<int> getKeptClearArea() const noexcept { return keptClear; }
    bool hitTest (int x, int y) override;

    /** The confirm button's path. */
    void confirm();
    /** The cancel button's path: nothing unless the cancel button is shown. */
    void cancel();

    // Options a caller sets after a show operation, then calls resized() and repaints.
    bool longMessage = false;
    bool compactLayout = false;
    bool waiting = false;

    DialogButton& getConfirmButton() noexcept { return *confirmButton; }
    DialogButton& getSecondaryButton() noexcept { return *secondaryButton; }
    DialogButton& getCancelButton() noexcept { return *cancelButton; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }
    /** The dialog's scale and the message area paint uses (for tests and layout checks). */
    float getScale() const noexcept;
    juce::Rectangle<int> getMessageArea() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void prepare (juce::String newTitle, juce::String newMessage);
    void present();
    void clearDestructive();
    void runSecondary();
    juce::Rectangle<int> getTextBox() const;
    juce::GlyphArrangement wrappedMessage (int width) const;
    juce::Rectangle<int> keptClear;
    int r (float v) const;

    juce::String title, message;
    std::function<void()> onConfirm, onSecondary, onCancel;
    std::unique_ptr<DialogButton> confirmButton, secondaryButton, cancelButton;
    juce::Rectangle<int> panelBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SfzConfirmDialog)
};
} // namespace velmora::ui
