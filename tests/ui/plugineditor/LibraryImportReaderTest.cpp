#include "ui/plugineditor/LibraryImportReader.h"

#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

namespace velmora::ui
{
namespace
{
class LibraryImportReaderTest : public plugin::test::VelmoraAudioProcessorRender
{
};

// Groups and drum notes offered from a library file take in what its included files hold, with the names
// its defines give.
TEST_F (LibraryImportReaderTest, OffersWhatIncludedFilesHold)
{
    velmora::test::TestWavSpec spec;
    spec.numFrames = 4800;
    spec.waveform = velmora::test::TestWaveform::sine;
    velmora::test::writeTestWav (files, "lib/a.wav", spec);

    const auto tone = files.writeText ("lib/strings.sfz", "// Velmora: Tone\n#define $LOW Low\n"
                                                          "<group> group_label=$LOW\n#include \"maps/low.txt\"\n"
                                                          "<group> group_label=High\n#include \"maps/high.txt\"\n");
    files.writeText ("lib/maps/low.txt", "<region> sample=a.wav lokey=0 hikey=59\n");
    files.writeText ("lib/maps/high.txt", "<region> sample=a.wav lokey=60 hikey=127\n");
    const auto kit = files.writeText ("lib/kit.sfz", "// Velmora: Drums\n#define $KICK 36\n#include \"maps/kit.txt\"\n");
    files.writeText ("lib/maps/kit.txt", "<region> sample=a.wav key=$KICK\n<region> sample=a.wav key=38\n");

    auto processor = makePrepared (48000.0, 256);
    auto& pool = processor->getSamplePool();
    const auto profile = processor->getEngine().sampleStore.getLoadingProfile();

    const auto groups = readLibraryImportOffer (tone, InstrumentPlaybackMode::tone, pool, profile);
    ASSERT_TRUE (groups.offersSomething()) << groups.error;
    EXPECT_EQ (groups.getGroupNames(), juce::StringArray ("Low", "High"));
    for (const auto& group : groups.groups)
        EXPECT_EQ (group.sampleData.size(), 1u) << group.groupName;

    const auto notes = readLibraryImportOffer (kit, InstrumentPlaybackMode::drums, pool, profile);
    ASSERT_TRUE (notes.offersSomething()) << notes.error;
    EXPECT_EQ (notes.getNoteNumbers(), (std::vector<int>{ 36, 38 }));
}
} // namespace
} // namespace velmora::ui
