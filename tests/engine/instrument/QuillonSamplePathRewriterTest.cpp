#include "engine/instrument/QuillonSamplePathRewriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
/** The values the scanner finds in a line, "sample:" or "default_path:" before each. */
juce::StringArray scannedValues (const juce::String& line)
{
    juce::StringArray found;
    for (const auto& value : QuillonSamplePathRewriter::findPathValues (line))
        found.add (juce::String (value.isDefaultPath ? "default_path:" : "sample:") +
                   line.substring (value.valueStart, value.valueEnd));
    return found;
}
} // namespace

TEST (QuillonSamplePathRewriter, ValuesEndAtTheLineACommentOrTheNextOpcode)
{
    struct Case
    {
        const char* line;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "<region> sample=Kick 01.wav volume=-3", { "sample:Kick 01.wav" } },
        { "sample=Kick.wav // comment", { "sample:Kick.wav" } },
        { "sample=a//b.wav", { "sample:a//b.wav" } },
        { "sample = Kick.wav", { "sample:Kick.wav" } },
        { "SAMPLE=Kick.wav", { "sample:Kick.wav" } },
        { "sample_quality=2", {} },
        { "<region>sample=a.wav", {} }, // not at the start nor after white space
        { "default_path=Drums/ sample=Snare Hit.wav\tkey=38", { "default_path:Drums/", "sample:Snare Hit.wav" } },
        { "sample=//comment only", { "sample:" } },
        { "sample=Pad  ", { "sample:Pad" } },
        { "sample=x.wav sample=y.wav", { "sample:x.wav", "sample:y.wav" } },
        { "sample =", { "sample:" } },
        { "resample=a.wav", {} },
        { "sample", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        EXPECT_EQ (scannedValues (c.line), c.expected);
    }
}

TEST (QuillonSamplePathRewriter, SampleValuesBecomeFullPathsUnderTheirRootsAndDefaultPathsStay)
{
    const test::TempFolder home;
    QuillonSamplePathRewriter::Roots roots;
    roots.userResourceRoot = home.getFolder().getChildFile ("User");
    roots.factoryResourceRoot = home.getFolder().getChildFile ("Factory");
    roots.libraryRoot = home.getFolder().getChildFile ("Library");
    roots.userLibraryRoot = home.getFolder().getChildFile ("UserLibrary");
    for (const auto& root :
         { roots.userResourceRoot, roots.factoryResourceRoot, roots.libraryRoot, roots.userLibraryRoot })
        ASSERT_TRUE (root.createDirectory());

    const auto result = QuillonSamplePathRewriter::rewrite (
        "<control> default_path=Kit/\r\n<region> sample=Kick 01.wav volume=-3 sample=factory://Snare.wav\r"
        "<region> sample=library://Pads/Warm.wav\n<region> sample=sfzuser://Mine.wav // mine\n<region> sample=",
        roots);

    ASSERT_TRUE (result.success) << result.error;
    EXPECT_EQ (result.text,
               "<control> default_path=Kit/\n<region> sample=" +
                   roots.userResourceRoot.getChildFile ("Kick 01.wav").getFullPathName() +
                   " volume=-3 sample=" + roots.factoryResourceRoot.getChildFile ("Snare.wav").getFullPathName() +
                   "\n<region> sample=" + roots.libraryRoot.getChildFile ("Pads/Warm.wav").getFullPathName() +
                   "\n<region> sample=" + roots.userLibraryRoot.getChildFile ("Mine.wav").getFullPathName() +
                   " // mine\n<region> sample=");
}

TEST (QuillonSamplePathRewriter, APathThatDoesNotResolveFailsTheWholeRewrite)
{
    const test::TempFolder home;
    QuillonSamplePathRewriter::Roots roots;
    roots.userResourceRoot = home.getFolder();

    for (const char* stored : { "/Samples/Kick.wav", "../outside.wav", "factory://Kick.wav", "~/Kick.wav" })
    {
        SCOPED_TRACE (stored);
        const auto text = juce::String ("<region> sample=ok.wav\n<region> sample=") + stored + " key=36";
        const auto result = QuillonSamplePathRewriter::rewrite (text, roots);
        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.error, juce::String ("Invalid stored SFZ sample path: ") + stored);
        EXPECT_EQ (result.text, text) << "the text stays as it was";
    }
}
} // namespace velmora::engine
