#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::ui
{
/** One numbered button of a section toggle column. It does not toggle itself; the column sets it. */
class SectionToggleButton : public juce::Button
{
public:
    explicit SectionToggleButton (const juce::String& label);
    ~SectionToggleButton() override;

    void setAccentColour (juce::Colour);
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    void setTextColour (juce::Colour);
    void setUiScale (float);
    float getUiScale() const noexcept { return uiScale; }
    /** 13 x the scale. */
    float labelHeight() const noexcept { return 13.0f * uiScale; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Colour accentColour = brevont::ui::Theme::accentModNeutral;
    juce::Colour textColour = brevont::ui::Theme::interfaceText;
    float uiScale = 1.0f;
};

/** A strip of numbered radio buttons (1, 2, ...; at most eight) choosing one of several stacked
    editors, as a column or a row. A click on another button selects it and reports the index;
    setSelectedIndex never reports. Message thread only. */
class SectionToggleColumn : public juce::Component
{
public:
    static constexpr int maxButtons = 8;

    SectionToggleColumn (int count, juce::Colour accent);
    ~SectionToggleColumn() override;

    std::function<void (int)> onSelectionChanged;

    /** Limited to the buttons there are; changes the lit button without reporting. */
    void setSelectedIndex (int);
    int getSelectedIndex() const noexcept { return selectedIndex; }
    void setHorizontal (bool);
    bool isHorizontal() const noexcept { return horizontal; }
    void setUiScale (float);
    float getUiScale() const noexcept { return uiScale; }
    void setTextColour (juce::Colour);
    /** Ignored for an index that names no button. */
    void setButtonAccentColour (int index, juce::Colour);

    int getNumButtons() const noexcept { return (int) buttons.size(); }
    SectionToggleButton& getButton (int index) { return *buttons[(size_t) index]; }

    void resized() override;

private:
    void buttonClicked (int index);
    void applyToggleStates();

    juce::Colour accentColour;
    float uiScale = 1.0f;
    int selectedIndex = 0;
    bool horizontal = false;
    std::vector<std::unique_ptr<SectionToggleButton>> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionToggleColumn)
};
} // namespace velmora::ui
