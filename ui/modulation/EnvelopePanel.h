#pragma once

#include "ui/kit/SFZPanel.h"
#include "ui/modulation/EnvelopeEditor.h"

namespace velmora::ui
{
/** The framed module around one envelope editor in each sound-editor section: the module frame, a small
    caption at the top right (the filter section's model, "SVF" or "Ladder") and, while the selected
    regions do not share one envelope, a notice over the curve on a plate of the panel's colour. Passes its accent and scale on to the
    editor, which fills it. Message thread only. */
class EnvelopePanel : public SFZPanel
{
public:
    explicit EnvelopePanel (juce::Colour accent);
    ~EnvelopePanel() override;

    EnvelopeEditor& getEnvelopeEditor() noexcept { return envelopeEditor; }

    /** Trimmed; blank hides the caption. Repaints only on a change. */
    void setCornerLabel (const juce::String&);
    const juce::String& getCornerLabel() const noexcept { return cornerLabel; }
    void setMixedEnvelopes (bool);
    bool hasMixedEnvelopes() const noexcept { return mixedEnvelopes; }
    /** Remembered for the owner's bypass display; painting does not read it. */
    void setFilterBypassedVisual (bool bypassed) noexcept { filterBypassedVisual = bypassed; }
    bool isFilterBypassedVisual() const noexcept { return filterBypassedVisual; }

    /** Stores the scale on a change, hands it to the editor and lays out and repaints in any case. */
    void setUiScale (float newScale) override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    /** Where the mixed-envelopes notice goes: the text area, the area of its second line and the
        plate behind both (empty when the panel is too small for the text). */
    struct NoticeLayout
    {
        juce::Rectangle<int> inner, hintArea;
        juce::Rectangle<float> plate;
        juce::Font titleFont, hintFont;
    };
    NoticeLayout noticeLayout() const;
    static constexpr juce::uint8 noticePlateAlpha = 0xEB;
    void resized() override;

    static constexpr const char* noticeTitle = "Regions have different envelopes";
    static constexpr const char* noticeHint = "Edit to reset to group";

private:
    EnvelopeEditor envelopeEditor;
    juce::String cornerLabel;
    bool mixedEnvelopes = false;
    bool filterBypassedVisual = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopePanel)
};
} // namespace velmora::ui
