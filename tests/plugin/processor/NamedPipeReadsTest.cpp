// A named pipe (or a device) where the program reads a file once blocked it for good: at a settings file
// in the processor's constructor, as an instrument or a sample in a load, as a library's metadata file
// or inside a library folder. Each must now end at once, with the message an unreadable file gets.

#include "library/LibraryFileAccess.h"
#include "plugin/processor/InstrumentFileOpener.h"
#include "settings/defaults/DefaultsStore.h"
#include "settings/library/LibraryMetadata.h"
#include "settings/store/AppSettingsStore.h"
#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/support/NamedPipe.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
namespace
{
using ::testing::HasSubstr;
using Opener = InstrumentFileOpener;
using namespace std::chrono_literals;

class NamedPipeReads : public VelmoraAudioProcessorRender
{
protected:
    juce::File settingsFolder() const { return root.getChildFile ("Brevont Audio/Velmora"); }
};

TEST_F (NamedPipeReads, SettingsFilesThatArePipesReadAsDamagedAndTheProcessorStarts)
{
    for (const auto* name : { "settings.xml", "defaults.xml" })
    {
        SCOPED_TRACE (name);
        const auto pipe = settingsFolder().getChildFile (name);
        ASSERT_TRUE (velmora::test::makeNamedPipe (pipe));

        EXPECT_TRUE (velmora::test::endsWithin (1s, pipe,
                                                [&]
                                                {
                                                    auto processor = makePrepared (48000.0, 512);
                                                    EXPECT_EQ (app_settings_store::loadSection ("UiSettings"), nullptr);
                                                    EXPECT_TRUE (defaults_store::loadForMode (InstrumentPlaybackMode::tone)
                                                                     .has_value());
                                                    const auto file = writeInstrument ("keys");
                                                    auto result = Opener::prepareFirstFile (*processor, { file });
                                                    EXPECT_TRUE (result.success);
                                                }));
        pipe.deleteFile();
    }
}

TEST_F (NamedPipeReads, AnInstrumentOrSampleThatIsAPipeFailsAsAnUnreadableFile)
{
    auto processor = makePrepared (48000.0, 512);
    const auto instrument = files.getFolder().getChildFile ("pipe.sfz");
    ASSERT_TRUE (velmora::test::makeNamedPipe (instrument));

    EXPECT_TRUE (velmora::test::endsWithin (1s, instrument,
                                            [&]
                                            {
                                                const auto result = Opener::prepareFirstFile (*processor, { instrument });
                                                EXPECT_FALSE (result.success);
                                                ASSERT_EQ (result.failures.size(), 1u);
                                                EXPECT_THAT (result.failures[0].error.toStdString(),
                                                             HasSubstr ("SFZ file is empty or could not be read."));
                                            }));

    for (const auto* sample : { "pipe.wav", "pipe.flac" })
    {
        SCOPED_TRACE (sample);
        const auto pipe = files.getFolder().getChildFile (sample);
        ASSERT_TRUE (velmora::test::makeNamedPipe (pipe));
        const auto file = files.writeText ("uses-pipe.sfz", juce::String ("<region> sample=") + sample + " key=60\n");

        EXPECT_TRUE (velmora::test::endsWithin (1s, pipe,
                                                [&]
                                                {
                                                    auto result = Opener::prepareFirstFile (*processor, { file });
                                                    ASSERT_TRUE (result.success);
                                                    ASSERT_TRUE (Opener::finishActivation (*processor, result));
                                                    EXPECT_THAT (result.warnings.joinIntoString ("\n").toStdString(),
                                                                 HasSubstr (sample));
                                                }));
    }
}

TEST_F (NamedPipeReads, APipeInALibraryFolderOrAsItsMetadataIsLeftOut)
{
    const auto library = files.getFolder().getChildFile ("Library");
    ASSERT_TRUE (library.createDirectory());
    ASSERT_TRUE (library.getChildFile ("a.sfz").replaceWithText ("<region> sample=a.wav\n"));
    const auto instrumentPipe = library.getChildFile ("zz.sfz");
    const auto metadataPipe = library.getChildFile (".velmora-library.xml");
    ASSERT_TRUE (velmora::test::makeNamedPipe (instrumentPipe));
    ASSERT_TRUE (velmora::test::makeNamedPipe (metadataPipe));

    EXPECT_TRUE (velmora::test::endsWithin (1s, instrumentPipe,
                                            [&]
                                            {
                                                for (const auto& file :
                                                     library::LibraryFileAccess::listFiles (library, "*.sfz"))
                                                    library::LibraryFileAccess::readText (file);
                                                EXPECT_EQ (library::LibraryFileAccess::readText (instrumentPipe), "");
                                            }));

    EXPECT_TRUE (velmora::test::endsWithin (1s, metadataPipe,
                                            [&]
                                            {
                                                library_settings::LibrarySettings settings;
                                                settings.path = library;
                                                EXPECT_TRUE (library_settings::loadMetadata (settings).metadataLoaded);
                                            }));
}
} // namespace
} // namespace velmora::plugin::test
