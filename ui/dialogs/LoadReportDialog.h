#pragma once

#include "ui/dialogs/SfzConfirmDialog.h"
#include "ui/kit/QuietTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** The whole report of a load, opened from the toast's "Details": a panel over the editor with the
    summary line and every warning in a read-only text field that scrolls and whose text can be selected
    and copied, a "Copy" button that puts the whole report on the clipboard, and "Close" (Escape closes
    too). Lies over the editor as the confirmation dialog does, dimming it; the editor owns it and gives
    it its full bounds. Message thread only. */
class LoadReportDialog : public juce::Component
{
public:
    LoadReportDialog();
    ~LoadReportDialog() override;

    /** Shows the summary and the lines (most useful first), scrolled to the top, and takes the focus. */
    void show (juce::String summary, juce::StringArray lines);
    void hide();
    /** The report as plain text (what Copy puts on the clipboard). */
    juce::String getReportText() const;
    /** Puts getReportText on the system clipboard. */
    void copyToClipboard();

    const juce::String& getSummary() const noexcept { return summary; }
    juce::TextEditor& getTextField() noexcept { return text; }
    SfzConfirmDialog::DialogButton& getCopyButton() noexcept { return copyButton; }
    SfzConfirmDialog::DialogButton& getCloseButton() noexcept { return closeButton; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    int r (float designSize) const;
    juce::Rectangle<int> titleArea() const;
    void applyTextStyle();

    juce::String summary;
    juce::StringArray lines;
    QuietTextEditor text;
    SfzConfirmDialog::DialogButton copyButton{ "Copy" };
    SfzConfirmDialog::DialogButton closeButton{ "Close" };
    juce::Rectangle<int> panelBounds;
    float styledScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadReportDialog)
};
} // namespace velmora::ui
