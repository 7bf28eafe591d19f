#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace velmora::ui::test
{
/** Paints a component and all its children into an ARGB image of its size (createComponentSnapshot),
    without a window. */
juce::Image paintSnapshot (juce::Component& component);

/** Saves the image as ui-snapshots/<Suite>/<case>.png under the build tree of the test program (or under
    VELMORA_SNAPSHOT_DIR when the environment sets it), named after the running test; a non-empty
    name is added to the case name ("<case>_<name>.png"). Returns the file, or an invalid File when it
    could not be written. */
juce::File saveSnapshot (const juce::Image& image, const std::string& name = {});

/** Saves the image as ui-snapshots/<folder>/<fileName> under the same root, for snapshots whose
    names are not those of a test. Returns the file, or an invalid File when it could not be written. */
juce::File saveSnapshotAs (const juce::Image& image, const juce::String& folder, const juce::String& fileName);

/** paintSnapshot followed by saveSnapshot: the image, written to disk for a look. */
juce::Image snapshot (juce::Component& component, const std::string& name = {});

/** The ARGB value of the pixel at (x, y) of an image, unpremultiplied. */
juce::uint32 argbAt (const juce::Image& image, int x, int y);

/** Hexadecimal "0xAARRGGBB", for failure messages. */
std::string hexArgb (juce::uint32 argb);

/** True when a window can be opened: a display is connected. Display suites skip without one. */
bool hasDisplay();
} // namespace velmora::ui::test

namespace velmora::ui::test
{
/** How many pixels of the area (clipped to the image) the predicate holds for. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& predicate);

/** The tooltips the component and every component inside it show, each once, in child order: the
    texts a user reads by hovering. */
juce::StringArray tooltipsShownBy (juce::Component& component);

/** Expects each text among the tooltips the component shows (tooltipsShownBy), listing them when one is
    missing. */
void expectTooltipsShown (juce::Component& component, std::initializer_list<const char*> texts);

/** Whether two colours differ by at most tolerance in each of the four channels (for pixels where a
    translucent fill was blended, whose last bit depends on the renderer's arithmetic). */
bool nearlyEqual (juce::Colour a, juce::Colour b, int tolerance = 2);
} // namespace velmora::ui::test
