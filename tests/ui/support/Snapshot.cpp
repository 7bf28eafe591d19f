/*
 * Paints components into images off screen, writes them as PNG files named after the running test,
 * and reads pixels and tooltips back for assertions. snapshot chains paintSnapshot and
 * saveSnapshot; saveSnapshot works out the names and leaves the writing to saveSnapshotAs, which
 * reports failure through an empty File. Only snapshot and expectTooltipsShown record
 * expectations; the other functions return plain values for the caller to judge.
 */
#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace velmora::ui::test
{
juce::Image paintSnapshot (juce::Component& component)
{
    // At scale 1 one image pixel is one component unit, so tests can look up pixels by component
    // coordinates. An opaque component is snapshotted as RGB, hence the conversion to one common
    // format.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f)
        .convertedToFormat (juce::Image::ARGB);
}

juce::File saveSnapshotAs (const juce::Image& image, const juce::String& folderName, const juce::String& fileName)
{
    // The build tree that compiled the test program, unless the environment names another root: never a
    // folder every build tree on the machine shares.
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("VELMORA_SNAPSHOT_DIR", {});
    const auto base = juce::File (chosen.isNotEmpty() ? chosen : juce::String (VELMORA_SNAPSHOT_ROOT));
    const auto folder = base.getChildFile ("ui-snapshots").getChildFile (folderName.replaceCharacter ('/', '_'));
    // Test programs run side by side create the same folders, and one may make a folder between
    // another's check and its own creation; that is no failure.
    std::error_code ignored;
    // The overload with an error code does not throw on a file system error; the isDirectory check
    // decides the outcome.
    std::filesystem::create_directories (folder.getFullPathName().toStdString(), ignored);
    if (! folder.isDirectory())
        return {};

    const auto file = folder.getChildFile (fileName);
    // FileOutputStream appends to an existing file, so an older PNG has to go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return {};
    // The stream writes out its buffer when it is destroyed on return.
    return file;
}

juce::File saveSnapshot (const juce::Image& image, const std::string& name)
{
    // Null outside a running test, where the fallback names apply.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const juce::String suite = info != nullptr ? info->test_suite_name() : "NoSuite";
    juce::String testCase = info != nullptr ? info->name() : "no_case";
    // Case "Draws/1" with name "hover" gives Draws_1_hover.png; a repeated name within one test
    // replaces the earlier file.
    if (! name.empty())
        testCase << "_" << juce::String (name);
    // Parameterised names carry slashes; keep the file name flat.
    testCase = testCase.replaceCharacter ('/', '_');
    return saveSnapshotAs (image, suite, testCase + ".png");
}

juce::Image snapshot (juce::Component& component, const std::string& name)
{
    auto image = paintSnapshot (component);
    // A failed write fails the test, but the image is still returned for pixel checks.
    EXPECT_TRUE (saveSnapshot (image, name).existsAsFile()) << "snapshot not written";
    return image;
}

juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    // Coordinates outside the image give transparent black, 0.
    return image.getPixelAt (x, y).getARGB();
}

std::string hexArgb (juce::uint32 argb)
{
    // Only the digits are padded and upper-cased, so 0x000a0a0a becomes "0x000A0A0A".
    return ("0x" + juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', 8).toUpperCase()).toStdString();
}

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace velmora::ui::test

namespace velmora::ui::test
{
bool nearlyEqual (juce::Colour a, juce::Colour b, int tolerance)
{
    // With tolerance 2, 250 matches 252 but not 253.
    const auto near = [tolerance] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= tolerance; };
    return near (a.getAlpha(), b.getAlpha()) && near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen()) &&
           near (a.getBlue(), b.getBlue());
}
} // namespace velmora::ui::test

namespace velmora::ui::test
{
int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& predicate)
{
    int n = 0;
    // An area wholly outside the image becomes empty and counts 0.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += predicate (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}
} // namespace velmora::ui::test

namespace velmora::ui::test
{
juce::StringArray tooltipsShownBy (juce::Component& component)
{
    juce::StringArray tooltips;
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        tooltips.addIfNotAlreadyThere (client->getTooltip());
    for (auto* child : component.getChildren())
        tooltips.mergeArray (tooltipsShownBy (*child));
    // Clients without a tooltip return an empty string, which is no text to read.
    tooltips.removeEmptyStrings();
    return tooltips;
}

void expectTooltipsShown (juce::Component& component, std::initializer_list<const char*> texts)
{
    const auto shown = tooltipsShownBy (component);
    for (const auto* text : texts)
        EXPECT_TRUE (shown.contains (text)) << text << "\nshown:\n" << shown.joinIntoString ("\n");
}
} // namespace velmora::ui::test
