// A save or export killed while it wrote leaves a hidden temporary file (".NAME_tempXXXX.sfz", or
// ".NAME_tempXXXX.wav" in a samples folder). The next start that opens an instrument there, and the next
// save or export there, removes such files, but only those: older than the process, of that pattern,
// and held by no running save.

#include "library/FileReplacement.h"
#include "plugin/processor/InstrumentFileOpener.h"
#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/support/FileTimes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::plugin::test
{
namespace
{
using Opener = InstrumentFileOpener;

/** The hidden temporary file a replacement of target killed halfway left: a child process starts the
    replacement, writes part of it and is killed with SIGKILL. Empty when none appeared. */
juce::File killedReplacement (const juce::File& target)
{
    const auto child = ::fork();
    if (child == 0)
    {
        library::FileReplacement::replace (
            target,
            [] (juce::OutputStream& stream)
            {
                stream.writeText ("partly written", false, false, nullptr);
                stream.flush();
                for (;;)
                    ::pause();
                return true;
            },
            library::FileReplacement::Temporary::hidden, library::FileReplacement::Writing::unsynced);
        ::_exit (0);
    }

    juce::File left;
    for (int i = 0; i < 500 && left == juce::File(); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        for (const auto& file : target.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*_temp*"))
            if (file.getFileName().startsWith ("." + target.getFileNameWithoutExtension() + "_temp"))
                left = file;
    }

    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
    return left;
}

class KilledWriteLeftovers : public VelmoraAudioProcessorRender
{
};

TEST_F (KilledWriteLeftovers, TheNextStartRemovesThemAndNothingElse)
{
    const auto instrument = writeInstrument ("keys");
    const auto samples = files.getFolder().getChildFile ("keys Samples");
    ASSERT_TRUE (samples.createDirectory());

    const auto killedSave = killedReplacement (instrument);
    const auto killedExport = killedReplacement (samples.getChildFile ("a.wav"));
    ASSERT_TRUE (killedSave.existsAsFile());
    ASSERT_TRUE (killedExport.existsAsFile());
    EXPECT_TRUE (killedSave.getFileName().endsWith (".sfz")) << killedSave.getFileName();

    const auto held = files.writeText (".held_temp1a2b.sfz", "a running save's");
    const auto newer = files.writeText (".newer_temp3c.sfz", "written after the start");
    const auto others = { files.writeText (".notes_temp4d.txt", "another kind"), files.writeText ("shown_temp5e.sfz", "not hidden"),
                          files.writeText (".word_tempzz.sfz", "no hex digits") };

    // All but newer were written before the next start: aged as if it came an hour later.
    const auto hourAgo = juce::Time::currentTimeMillis() - 3600 * 1000;
    for (const auto& file : { killedSave, killedExport, held })
        ASSERT_TRUE (velmora::test::setModificationTimeMs (file, hourAgo));
    for (const auto& file : others)
        ASSERT_TRUE (velmora::test::setModificationTimeMs (file, hourAgo));

    // Another instance's save in progress holds its temporary file.
    const auto holder = ::open (held.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_EQ (::flock (holder, LOCK_SH), 0);

    auto processor = makePrepared (48000.0, 512);
    auto result = Opener::prepareFirstFile (*processor, { instrument });
    ASSERT_TRUE (result.success);

    EXPECT_FALSE (killedSave.exists());
    EXPECT_FALSE (killedExport.exists());
    EXPECT_TRUE (held.existsAsFile()) << "held by a running save";
    EXPECT_TRUE (newer.existsAsFile()) << "written since this process started";
    for (const auto& file : others)
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();

    // Once no save holds it, the next save here removes it.
    ::close (holder);
    ASSERT_TRUE (Opener::finishActivation (*processor, result));
    juce::String saveError;
    ASSERT_TRUE (processor->getEngine().saveCanonicalFile (instrument, {}, nullptr, &saveError)) << saveError;
    EXPECT_FALSE (held.exists());
}
} // namespace
} // namespace velmora::plugin::test
