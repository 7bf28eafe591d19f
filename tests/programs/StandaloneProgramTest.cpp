// Starts the real standalone program on the display (the test command runs these under xvfb-run) with
// instrument files on its command line, reads what it prints and ends it with SIGTERM, as a session
// ending or a service manager would.

#include "tests/programs/StandaloneProgram.h"
#include "tests/support/TestCaseName.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test
{
namespace
{
/** The shared test instruments' folder, or an empty string with the test skipped (failed under CI). */
std::string sharedInstruments()
{
    const auto folder = sharedTestDataFolder().getChildFile ("sfz");
    return folder.isDirectory() ? folder.getFullPathName().toStdString() : std::string();
}

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

#define VELMORA_NEEDS_DISPLAY_AND_INSTRUMENTS(folder)                                                            \
    if (! hasDisplay())                                                                                          \
        GTEST_SKIP() << "needs a display: the test command runs the display tests under xvfb-run";               \
    const auto folder = sharedInstruments();                                                                     \
    if (folder.empty())                                                                                          \
        GTEST_SKIP() << "the shared test instruments (../shared/testdata/sfz) are absent";

struct OpenCase
{
    const char* name;
    std::vector<std::string> files; // relative to the shared instruments; "missing..." lie nowhere
    std::vector<std::string> lines; // patterns of the lines expected, in this order
    bool loads;
};

void PrintTo (const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

class StandaloneProgramOpens : public ::testing::TestWithParam<OpenCase>
{
};

TEST_P (StandaloneProgramOpens, TheFilesOnItsCommandLineAndEndsOnSigterm)
{
    VELMORA_NEEDS_DISPLAY_AND_INSTRUMENTS (folder)
    const auto& c = GetParam();

    std::vector<std::string> arguments;
    for (const auto& file : c.files)
        arguments.push_back (file.rfind ("missing", 0) == 0 ? "/nonexistent/" + file : folder + "/" + file);

    StandaloneProgram program (arguments);
    ASSERT_TRUE (program.started()) << VELMORA_STANDALONE_PROGRAM;

    for (const auto& line : c.lines)
    {
        std::string found;
        ASSERT_TRUE (program.waitForLine (std::regex (line), found))
            << "no line matching \"" << line << "\"; it printed:\n" << program.transcript();

        // The summary counts the warnings that follow it, one a line.
        std::smatch counted;
        if (std::regex_search (found, counted, std::regex ("^Loaded .*, ([0-9]+) warnings?$")))
        {
            for (int i = std::stoi (counted[1]); i > 0; --i)
                EXPECT_NE (program.nextLine(), "") << "warning line missing; it printed:\n" << program.transcript();
        }
    }

    if (! c.loads)
    {
        // Nothing opened: the program goes on with its window and no instrument.
        std::this_thread::sleep_for (std::chrono::seconds (2));
        EXPECT_TRUE (program.isRunning()) << program.transcript();
    }

    EXPECT_EQ (program.terminate(), 0) << program.transcript();
}

const OpenCase openCases[] = {
    { "one instrument", { "kick.sfz" }, { "^Loaded kick\\.sfz: 1 region, 0 warnings$" }, true },
    { "an instrument with warnings",
      { "Regions/regions_bad.sfz" },
      { "^Loaded regions_bad\\.sfz: 4 regions, [1-9][0-9]* warnings?$" },
      true },
    { "the first file that opens",
      { "missing.sfz", "kick.sfz", "looped_regions.sfz" },
      { "^Could not open missing\\.sfz: no such file", "^Loaded kick\\.sfz: 1 region, 0 warnings$" },
      true },
    { "a missing file", { "missing.sfz" }, { "^Could not open missing\\.sfz: no such file \\(/nonexistent/missing\\.sfz\\)$" }, false },
    { "a file of no known kind", { "kick.wav" }, { "^Could not open kick\\.wav: not an instrument file" }, false },
};

INSTANTIATE_TEST_SUITE_P (Table, StandaloneProgramOpens, ::testing::ValuesIn (openCases),
                          [] (const auto& info) { return makeTestCaseName (info.param.name); });

TEST (StandaloneProgram, AStartWithoutAJackServerSaysNothingAboutJack)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: the test command runs the display tests under xvfb-run";
    const auto tone = sourceFolder().getChildFile ("tests/data/ui/tone.sfz").getFullPathName().toStdString();
    StandaloneProgram program ({ tone }, { "JACK_DEFAULT_SERVER=velmora-no-server-" + std::to_string (::getpid()) });
    ASSERT_TRUE (program.started());
    std::string found;
    ASSERT_TRUE (program.waitForLine (std::regex ("^Loaded tone\\.sfz"), found)) << program.transcript();
    std::this_thread::sleep_for (std::chrono::seconds (1));
    EXPECT_EQ (program.terminate(), 0) << program.transcript();
    const auto transcript = juce::String (program.transcript());
    EXPECT_FALSE (transcript.containsIgnoreCase ("jack")) << transcript;
}

TEST (StandaloneProgram, HelpPrintsTheUsageAndExits)
{
    StandaloneProgram program ({ "--help" });
    ASSERT_TRUE (program.started());

    std::string found;
    ASSERT_TRUE (program.waitForLine (std::regex ("^Usage: Velmora"), found)) << program.transcript();
    EXPECT_EQ (program.waitForExit(), 0) << "--help opens no window and ends; it printed:\n" << program.transcript();
    EXPECT_NE (program.transcript().find (".sf2"), std::string::npos) << "the usage names the formats";
}
} // namespace
} // namespace velmora::test
