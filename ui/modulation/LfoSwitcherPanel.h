#pragma once

#include "ui/kit/SFZPanel.h"
#include "ui/kit/Theme.h"
#include "ui/modulation/LfoEditor.h"

#include <array>
#include <memory>

namespace velmora::ui
{
/** The five LFO editors of the sound editor stacked in one module frame, one of them shown; an inner
    outline in the shown LFO's colour. Hidden editors keep their state and animations. Message thread
    only. */
class LfoSwitcherPanel : public SFZPanel
{
public:
    static constexpr int numLfos = 5;

    LfoSwitcherPanel();
    ~LfoSwitcherPanel() override;

    /** Limited to 0 ... 4; shows that editor only and repaints. */
    void setActiveLfo (int index);
    int getActiveLfo() const noexcept { return activeIndex; }
    /** The frame's outline while LFO index is shown, and that editor's accent. */
    void setLfoAccentColour (int index, juce::Colour);
    juce::Colour getLfoAccentColour (int index) const;
    LfoEditor& getLfoEditor (int index) { return *editors[(size_t) std::clamp (index, 0, numLfos - 1)]; }

    void setUiScale (float newScale) override;
    void paint (juce::Graphics&) override;
    void resized() override;


private:
    juce::Colour baseAccentColour = brevont::ui::Theme::accentLfo;
    int activeIndex = 0;
    std::array<std::unique_ptr<LfoEditor>, numLfos> editors;
    std::array<juce::Colour, numLfos> lfoAccentColours;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoSwitcherPanel)
};
} // namespace velmora::ui
