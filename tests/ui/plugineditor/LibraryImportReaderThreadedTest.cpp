#include "ui/plugineditor/LibraryImportReader.h"

#include "plugin/processor/VelmoraAudioProcessor.h"
#include "tests/plugin/processor/SilentAudioThread.h"
#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace velmora::ui
{
namespace
{
/** Library files read on threads of their own, as the file commands read them, while the processor
    that shares their sample pool plays and loads. */
class LibraryImportReaderThreaded : public plugin::test::VelmoraAudioProcessorRender
{
protected:
    void SetUp() override { processor = makePrepared (48000.0, 256); }

    juce::File writeInstrument (const juce::String& name, const juce::String& text)
    {
        for (const auto* sample : { "a.wav", "b.wav" })
            if (! files.getFolder().getChildFile (sample).existsAsFile())
            {
                velmora::test::TestWavSpec spec;
                spec.numFrames = 48000;
                spec.waveform = velmora::test::TestWaveform::sine;
                velmora::test::writeTestWav (files, sample, spec);
            }
        return files.writeText (name, text);
    }

    std::unique_ptr<plugin::VelmoraAudioProcessor> processor;
};

TEST_F (LibraryImportReaderThreaded, ReadsBesideAPlayingProcessorOverTheSharedPool)
{
    const auto tone = writeInstrument ("strings.sfz", "// Velmora: Tone\n<group> group_label=Low\n<region> sample=a.wav\n"
                                                      "<group> group_label=High\n<region> sample=b.wav\n");
    const auto kit = writeInstrument ("kit.sfz", "// Velmora: Drums\n<region> sample=a.wav key=36\n"
                                                 "<region> sample=b.wav key=38\n");
    juce::String loadError, loadWarnings;
    ASSERT_TRUE (processor->prepareSfzFileForDeferredActivation (tone, InstrumentPlaybackMode::tone, &loadError, &loadWarnings,
                                                                {}, {}, {}));
    ASSERT_TRUE (processor->activatePendingSfzLoadDirectly());
    const auto playing = processor->getEngine().getInstrument();
    plugin::test::SilentAudioThread audio (*processor);

    std::vector<LibraryImportOffer> offers (4);
    std::vector<std::thread> readers;
    auto& pool = processor->getSamplePool();
    const auto profile = processor->getEngine().sampleStore.getLoadingProfile();
    for (size_t i = 0; i < offers.size(); ++i)
        readers.emplace_back (
            [&, i]
            {
                offers[i] = i % 2 == 0 ? readLibraryImportOffer (tone, InstrumentPlaybackMode::tone, pool, profile)
                                       : readLibraryImportOffer (kit, InstrumentPlaybackMode::drums, pool, profile);
            });
    for (auto& reader : readers)
        reader.join();

    for (size_t i = 0; i < offers.size(); ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_TRUE (offers[i].offersSomething()) << offers[i].error;
        if (i % 2 == 0)
        {
            EXPECT_EQ (offers[i].getGroupNames(), juce::StringArray ("Low", "High"));
            for (const auto& group : offers[i].groups)
                EXPECT_EQ (group.sampleData.size(), 1u) << "the audio travels with the copy";
        }
        else
        {
            EXPECT_EQ (offers[i].getNoteNumbers(), (std::vector<int>{ 36, 38 }));
        }
    }
    EXPECT_EQ (processor->getEngine().getInstrument(), playing) << "reading leaves the playing instrument alone";
}
} // namespace
} // namespace velmora::ui
