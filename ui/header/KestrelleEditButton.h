#pragma once

#include "ui/header/HeaderButton.h"

namespace velmora::ui
{
/** The header button that hands the current file to the sample editor Kestrelle: its red waveform
    mark and the label "Edit in Kestrelle". It only reports the click; the owner enables it, dims it and
    sets its tooltip. Owned by value by the main view; message thread only. */
class KestrelleEditButton : public HeaderButton
{
public:
    KestrelleEditButton();
    ~KestrelleEditButton() override;

    /** The fixed label. */
    static constexpr const char* labelText = "Edit in Kestrelle";

    /** Where the icon and the label go, in integer pixels of a button of the given size and scale.
        The icon square keeps its size when the content is narrower (it may overhang the padding) and
        the label area is then empty. */
    struct Layout
    {
        int paddingX = 0, paddingY = 0, contentWidth = 0, iconSize = 0, iconColumn = 0, gap = 0;
        juce::Rectangle<int> icon, label;
    };
    static Layout layoutFor (int width, int height, float scale);

    /** Highlighted while hovered or pressed. */
    bool isHighlighted() const noexcept { return hover || pressed; }
    const juce::Image& getIcon() const noexcept { return icon; }

    void paint (juce::Graphics&) override;

private:
    juce::Image icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrelleEditButton)
};
} // namespace velmora::ui
