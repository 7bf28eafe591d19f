#include "plugin/render/OfflineRenderer.h"
#include "tests/plugin/render/OfflineRenderFixture.h"
#include "tests/support/GoldenFiles.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::plugin::test
{
namespace
{
// The stored excerpt: the first seconds of dense60.mid on synth352.sfz, every strideFrames-th frame of
// both channels as little-endian 32-bit floats (left, right, left, ...).
constexpr auto storedRenderPath = "render/dense60-synth352-excerpt.f32";
constexpr double excerptSeconds = 12.0;
constexpr int strideFrames = 53;
constexpr float tolerance = 1.0e-6f;

/** The shared benchmark workload, generated once per build tree beside the test program; an empty File
    when the generators (or python3) are not there. */
juce::File workloadFolder()
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("render-workload");
    if (folder.getChildFile ("synth352.sfz").existsAsFile() && folder.getChildFile ("dense60.mid").existsAsFile())
        return folder;

    const auto generators = velmora::test::sharedFolder ("bench-workloads");
    if (generators == juce::File())
        return {};

    const auto scratch = folder.getSiblingFile ("render-workload-partial-" + juce::String (juce::Random().nextInt()));
    scratch.createDirectory();
    for (const auto* generator : { "gen_instrument.py", "gen_midi.py" })
    {
        juce::ChildProcess process;
        juce::StringArray command ("python3");
        command.add (generators.getChildFile (generator).getFullPathName());
        command.add (scratch.getFullPathName());
        if (! process.start (command))
            return {};
        process.readAllProcessOutput();
        if (! process.waitForProcessToFinish (120 * 1000) || process.getExitCode() != 0)
            return {};
    }

    // Test programs started side by side may race here: the first to move its folder wins.
    if (! scratch.moveFileTo (folder))
        scratch.deleteRecursively();
    return folder.getChildFile ("synth352.sfz").existsAsFile() ? folder : juce::File();
}

class WorkloadRenderTest : public OfflineRenderTest
{
};

// The renderer's output for the dense workload stays what it was when the stored excerpt was made,
// whichever render paths and vector kernels the voices take on this processor.
TEST_F (WorkloadRenderTest, DenseWorkloadMatchesStoredRender)
{
    const auto folder = workloadFolder();
    if (folder == juce::File())
        GTEST_SKIP() << "the shared bench workloads (or python3 to generate them) are not present";

    auto read = engine::MidiScore::readFile (folder.getChildFile ("dense60.mid"), 48000.0);
    ASSERT_TRUE (read.success) << read.error;
    auto score = read.score;
    const auto excerptFrames = (std::int64_t) (excerptSeconds * 48000.0);
    std::erase_if (score.events, [&] (const auto& event) { return event.samplePosition >= excerptFrames; });
    score.lengthInSamples = excerptFrames;

    OfflineRenderer renderer ({ 48000.0, 512, 0.0 }, processorOptions());
    juce::String error;
    ASSERT_TRUE (renderer.loadSfzFile (folder.getChildFile ("synth352.sfz"), &error, nullptr)) << error;

    std::vector<float> left, right;
    const auto result = renderer.render (score, appendTo (left, right));
    ASSERT_TRUE (result.success) << result.error;
    ASSERT_GE ((std::int64_t) left.size(), excerptFrames);
    EXPECT_GT (result.peakVoices, 100);

    juce::MemoryBlock excerpt;
    for (std::int64_t f = 0; f < excerptFrames; f += strideFrames)
        for (const auto value : { left[(size_t) f], right[(size_t) f] })
            excerpt.append (&value, sizeof (value));

    const auto stored = velmora::test::testDataFile (storedRenderPath);
    if (juce::SystemStats::getEnvironmentVariable ("VELMORA_UPDATE_GOLDEN", {}) == "1")
    {
        ASSERT_TRUE (velmora::test::matchesGoldenFile (storedRenderPath, excerpt));
        return;
    }

    juce::MemoryBlock expected;
    ASSERT_TRUE (stored.loadFileAsData (expected)) << "no stored render " << stored.getFullPathName();
    ASSERT_EQ (expected.getSize(), excerpt.getSize());

    const auto* want = static_cast<const float*> (expected.getData());
    const auto* got = static_cast<const float*> (excerpt.getData());
    const auto count = expected.getSize() / sizeof (float);
    auto worst = 0.0f;
    size_t worstIndex = 0, differing = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const auto difference = std::abs (want[i] - got[i]);
        if (! (difference <= tolerance))
            ++differing;
        if (! (difference <= worst))
        {
            worst = difference;
            worstIndex = i;
        }
    }
    EXPECT_EQ (differing, 0u) << "largest difference " << worst << " at frame " << (worstIndex / 2) * strideFrames
                              << (worstIndex % 2 == 0 ? " left" : " right");
}
} // namespace
} // namespace velmora::plugin::test
