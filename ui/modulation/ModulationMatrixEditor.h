#pragma once

#include "ui/kit/AccentComboBoxLookAndFeel.h"
#include "ui/kit/Theme.h"
#include "ui/models/PanelStateRecords.h"
#include "ui/modulation/ModulationMatrixLayout.h"
#include "ui/modulation/ModulationMatrixRoutingModel.h"
#include "ui/widgets/EnvelopeParameterControl.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::ui
{
/** The six-row modulation table of one sound-editor section: per row a source box, a depth box ("D",
    shown -100% ... +100%) and a destination box that offers only what the source may drive. A row
    with a source and a destination is drawn in the accent; the others grey. A source the menu does
    not list (controller 0, or an id from a newer file) is kept as a disabled item with its route until
    the user picks another. Message thread only. */
class ModulationMatrixEditor : public juce::Component
{
public:
    using State = ModulationMatrixEditorState;
    static constexpr int numRows = State::numRoutes;

    explicit ModulationMatrixEditor (ModulationDestinationGroup group);
    ~ModulationMatrixEditor() override;

    /** Fired after the user picks a source or a destination. */
    std::function<void()> onRoutingChanged;
    /** Fired after any user edit (source, destination or depth). */
    std::function<void()> onChange;

    /** Shows a state without calling back. Depths are limited to 0 ... 1; a depth that is not a
        number takes the default 0.5. */
    void setState (const State&);
    State getState() const;

    void setAccentColour (juce::Colour);
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    void setTextColour (juce::Colour);

    /** Rebuilds the destination boxes for the other filter slot on a change (see
        refreshDestinationBoxes). Returns whether a route changed. */
    bool setFilterIndex (int);
    int getFilterIndex() const noexcept { return filterIndex; }

    /** Offers or withdraws the section's LFO and keytrack sources. A row whose source is withdrawn falls
        back to None, and destinations its source cannot drive fall back to None, without a callback:
        returns whether any route changed, so the owner can publish the change once. */
    bool setLfoAndKeytrackSourcesEnabled (bool);
    bool areLfoAndKeytrackSourcesEnabled() const noexcept { return lfoAndKeytrackSourcesEnabled; }

    void setMixedDepthState (const std::array<bool, numRows>&);
    void setUiScale (float);
    float getUiScale() const noexcept { return uiScale; }

    /** Refills every destination box for its row's source and the filter slot; destinations that can
        no longer be driven fall back to None without a callback. Returns whether a route changed. */
    bool refreshDestinationBoxes();
    void updateRowActivity (int row);
    bool isRowActive (int row) const;

    ModulationDestinationGroup getGroup() const noexcept { return group; }
    juce::ComboBox& getSourceBox (int row) { return sourceBoxes[(size_t) row]; }
    juce::ComboBox& getDestinationBox (int row) { return destinationBoxes[(size_t) row]; }
    EnvelopeParameterControl& getDepthControl (int row) { return *depthControls[(size_t) row]; }

    /** "-100%" ... "100%" for a depth 0 ... 1. */
    static juce::String depthText (float depth);
    /** A typed depth in percent ("50", "50%"), limited to -100 ... 100 and mapped to 0 ... 1. Text
        without a leading finite number gives no value. */
    static std::optional<float> parseDepth (const juce::String&);

    static constexpr juce::uint32 inactiveRowTextColour = 0xFF4D4D4D;
    static constexpr juce::uint32 inactiveRowStroke = 0x94484848;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void configureComboBox (juce::ComboBox&);
    void applyComboBoxColours (juce::ComboBox&, bool active);
    void configureDepthControl (EnvelopeParameterControl&, int row);
    void setAmountControlValue (int row, float value);
    void sourceChanged (int row);
    void destinationChanged (int row);
    void depthChanged (int row, float value);
    /** Selects a source id in a row's box; an id the box does not hold is added as a disabled item. */
    void selectSource (int row, int sourceId);

    const ModulationDestinationGroup group;
    juce::Colour accentColour{ 0xFF7F2A2A };
    juce::Colour textColour = brevont::ui::Theme::interfaceText;
    int filterIndex = 0;
    float uiScale = 1.0f;
    bool updating = false;
    bool lfoAndKeytrackSourcesEnabled = true;
    AccentComboBoxLookAndFeel sourceLookAndFeel;
    AccentComboBoxLookAndFeel destinationLookAndFeel;
    std::array<juce::ComboBox, numRows> sourceBoxes;
    std::array<juce::ComboBox, numRows> destinationBoxes;
    std::array<std::unique_ptr<EnvelopeParameterControl>, numRows> depthControls;
    std::array<float, numRows> depth{ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    std::array<bool, numRows> depthMixed{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationMatrixEditor)
};
} // namespace velmora::ui
