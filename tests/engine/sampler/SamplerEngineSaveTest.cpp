#include "engine/sampler/SamplerEngine.h"
#include "tests/engine/sampler/SamplerEngineFixture.h"
#include "tests/support/GoldenFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmora::engine
{
namespace
{
using test::SamplerEngineFixture;

/** Renders the note from a silent engine for a few blocks and returns the left channel. */
std::vector<float> renderNote (SamplerEngineFixture& f, int note)
{
    f.engine->requestVoiceReset (SamplerEngine::VoiceReset::hardReset);
    f.renderBlocks (1);
    f.noteOn (note);
    std::vector<float> samples;
    for (int block = 0; block < 4; ++block)
    {
        f.renderBlocks (1);
        samples.insert (samples.end(), f.output.getReadPointer (0), f.output.getReadPointer (0) + f.blockSize);
    }
    return samples;
}

float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const auto s : samples)
        peak = std::max (peak, std::abs (s));
    return peak;
}

TEST (SaveCanonicalFile, NamesSamplesFromTheSavedFileAndBecomesTheDocument)
{
    SamplerEngineFixture f;
    f.writeSample ("src/samples/a.wav");
    const auto outside = f.writeSample ("outside/b.wav");
    f.load (f.temp.writeText ("src/kit.sfz", "<control> default_path=samples/\n<group> group_label=Keys\n"
                                             "<region> sample=a.wav key=60\n"
                                             "<region> sample=../../outside/b.wav key=62\n"));
    ASSERT_EQ (f.engine->getInstrument()->regions.size(), 2u);

    // Saved without an extension: ".sfz" is added. a.wav lies below the saved file's folder, b.wav not.
    const auto target = f.temp.getFolder().getChildFile ("src/Saved.sfz");
    juce::String error;
    ASSERT_TRUE (f.engine->saveCanonicalFile (target.withFileExtension (""), fx::FxState(), nullptr, &error))
        << error;

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.contains ("sample=samples/a.wav")) << text;
    EXPECT_TRUE (text.contains ("sample=" + outside.getFullPathName())) << text;
    EXPECT_FALSE (text.contains ("default_path")) << text;
    EXPECT_TRUE (test::matchesGoldenFile ("engine/sampler/save/Saved.sfz",
                                          text.replace (f.temp.getFolder().getFullPathName(), "$FIXTURE")));
    EXPECT_EQ (f.engine->document.sourceFile, target);

    // The saved file opens on its own with both samples, and saving it into another folder names both
    // samples by absolute path.
    auto reloaded = f.prepare (target);
    ASSERT_NE (reloaded, nullptr) << f.error;
    EXPECT_FALSE (f.warnings.contains ("not found")) << f.warnings;
    f.engine->retirePreparedLoad (reloaded);

    const auto elsewhere = f.temp.getFolder().getChildFile ("elsewhere/Copy.sfz");
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());
    ASSERT_TRUE (f.engine->saveCanonicalFile (elsewhere, fx::FxState(), nullptr, &error)) << error;
    const auto copy = elsewhere.loadFileAsString();
    EXPECT_TRUE (copy.contains ("sample=" + f.temp.getFolder().getChildFile ("src/samples/a.wav").getFullPathName()))
        << copy;
    EXPECT_TRUE (copy.contains ("sample=" + outside.getFullPathName())) << copy;
}

TEST (SaveCanonicalFile, RefusedOrFailedWriteChangesNothing)
{
    SamplerEngineFixture f;
    const auto source = f.writeSfz ("kit.sfz", "<region> sample=sample0.wav key=60\n", 1);
    f.load (source);
    const auto instrumentBefore = f.engine->getInstrument();

    const auto readOnly = f.temp.writeText ("old.sfz", "old content");
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);

    struct Case
    {
        const char* name;
        juce::File destination;
        const char* errorPhrase;
    };
    const Case cases[] = {
        { "a read-only file is not replaced", readOnly, "" },
        { "inside a library archive", f.temp.getFolder().getChildFile ("Lib.sfzlib/Kit.sfz"),
          "Factory instruments are read-only. Choose a destination outside the .sfzlib archive." },
        { "a missing folder", f.temp.getFolder().getChildFile ("missing/Kit.sfz"), "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        EXPECT_FALSE (f.engine->saveCanonicalFile (c.destination, fx::FxState(), nullptr, &error));
        EXPECT_TRUE (error.isNotEmpty());
        EXPECT_TRUE (error.contains (c.errorPhrase)) << error;
        EXPECT_EQ (f.engine->document.sourceFile, source);
        EXPECT_EQ (f.engine->getInstrument(), instrumentBefore);
    }
    EXPECT_EQ (readOnly.loadFileAsString(), "old content");
    EXPECT_FALSE (f.temp.getFolder().getChildFile ("missing").exists());
}

TEST (SaveCanonicalFile, AGroupTransposeBakedIntoTheMappingSoundsTheSame)
{
    SamplerEngineFixture f;
    f.load (f.writeSfz ("tone.sfz",
                        "<group> group_label=Lead\n"
                        "<region> sample=sample0.wav lokey=48 hikey=84 pitch_keycenter=69\n",
                        1));
    // The group's transpose as the group settings panel sets it: in the published state only.
    auto edited = std::make_shared<GroupPlaybackState> (*f.engine->getPlaybackState());
    ASSERT_EQ (edited->groupSettings.size(), 1u);
    edited->groupSettings[0].settings.transpose = 12;
    edited->groupSettings[0].explicitlySet = true;
    f.engine->publishPlaybackState (edited);

    const auto before = renderNote (f, 62); // sounds as 74, five semitones above the key centre
    ASSERT_GT (peakOf (before), 0.1f);

    juce::String error;
    const auto target = f.temp.getFolder().getChildFile ("saved.sfz");
    ASSERT_TRUE (f.engine->saveCanonicalFile (target, fx::FxState(), nullptr, &error)) << error;
    for (const auto& entry : f.engine->getPlaybackState()->groupSettings)
        EXPECT_EQ (entry.settings.transpose, 0) << entry.groupName;

    const auto after = renderNote (f, 62);
    ASSERT_EQ (after.size(), before.size());

    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_NEAR (after[i], before[i], 1.0e-6f) << "sample " << i;

    // The saved file plays the same on its own.
    SamplerEngineFixture g;
    g.load (target);
    EXPECT_EQ (renderNote (g, 62), before);
}
} // namespace
} // namespace velmora::engine
