#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::ui
{
/** Where every area of the main window goes for a size and an interface scale: the four regions (in
    the view's coordinates) and the header's widgets (in the header panel's coordinates). A plain record,
    every rectangle empty until calculate sets it. */
struct MainViewLayout
{
    // Regions, in the main view's coordinates.
    juce::Rectangle<int> header;
    juce::Rectangle<int> groupSettings;
    juce::Rectangle<int> groups; // the groups panel, shared with the modulation panel
    juce::Rectangle<int> content;

    // Inside the header panel.
    juce::Rectangle<int> titleComponent;
    juce::Rectangle<int> projectNameHeader;
    juce::Rectangle<int> previousFileButton;
    juce::Rectangle<int> nextFileButton;
    juce::Rectangle<int> fileButton;
    juce::Rectangle<int> settingsButton;
    juce::Rectangle<int> libraryButton;
    juce::Rectangle<int> cpuMeter;    // empty when there is no room for the meters
    juce::Rectangle<int> outputMeter; // likewise
    juce::Rectangle<int> logoImage;
    juce::Rectangle<int> volumeLabel;
    juce::Rectangle<int> volumeControl;
    juce::Rectangle<int> panLabel;
    juce::Rectangle<int> panControl;
    juce::Rectangle<int> pitchBendUpControl;
    juce::Rectangle<int> pitchBendLabel;
    juce::Rectangle<int> pitchBendDownControl;
    juce::Rectangle<int> sendFxButton;
    juce::Rectangle<int> groupFxButton;
    juce::Rectangle<int> masterFxButton;
    juce::Rectangle<int> scalesButton;

    /** Lays out a view of the bounds' width and height (their position is ignored) at a scale. Pure: the
        only thing read besides the arguments is the reported height of two Montserrat fonts. */
    static MainViewLayout calculate (juce::Rectangle<int> bounds, float scale);

    /** The interface scale of a view of this width: width / 1500 within 0.5 ... 2, and 1 for a width of 0
        or less. */
    static float scaleForWidth (int width) noexcept;
    /** Heights of the title font (bold, 30 x scale) and the panel font (plain, 18 x scale). */
    static float titleFontHeight (float scale);
    static float panelFontHeight (float scale);

    static constexpr int designWidth = 1500;
    static constexpr int designHeight = 1006;
};
} // namespace velmora::ui
