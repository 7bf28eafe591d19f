// The standalone program comes back as the user left it: started with a file, its output volume typed
// into the header's Volume box, quit by SIGTERM or by the window manager's close, and started again with
// no argument, it shows the same instrument with the same volume (the box's pixels as they were at quit)
// and plays; with a JACK device (jackd's dummy driver) and without any device. A quit with nothing
// loaded keeps the saved session, and a file on the command line opens instead of it.

#include "tests/programs/JackTestServer.h"
#include "tests/programs/StandaloneProgram.h"
#include "tests/support/TestCaseName.h"
#include "tests/support/TestFiles.h"
#include "tests/support/X11Client.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
constexpr int designWidth = 1500, designHeight = 1006;
// The header's Volume box at 100 %, in editor coordinates.
constexpr int volumeX = 8, volumeY = 110, volumeWidth = 54, volumeHeight = 28;

bool mustRun()
{
    return juce::SystemStats::getEnvironmentVariable ("CI", {}) == "true";
}

/** What the session in a settings folder (a home's .config) says: its instrument file and output volume. */
struct SavedSession
{
    juce::String sfzPath;
    double volumeDb = 0.0;
    bool present = false;
};

SavedSession readSavedSession (const juce::File& settingsFolder)
{
    SavedSession session;
    const auto settings = juce::parseXML (settingsFolder.getChildFile ("Velmora.settings"));
    if (settings == nullptr)
        return session;
    juce::MemoryBlock block;
    for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
            block.fromBase64Encoding (value->getStringAttribute ("val"));
    // JUCE's binary form of an XML state: a magic number and the text's length, then the text.
    if (block.getSize() <= 8)
        return session;
    const auto state = juce::parseXML (juce::String::createStringFromData (static_cast<const char*> (block.getData()) + 8,
                                                                          (int) block.getSize() - 8));
    if (state == nullptr)
        return session;
    session.present = true;
    session.sfzPath = state->getStringAttribute ("sfzPath");
    session.volumeDb = state->getDoubleAttribute ("outputTrimVolumeDb");
    return session;
}

/** The settings folder of one home copied into another, as the next start of the program finds it. */
std::function<void (const juce::File&)> settingsFrom (const juce::File& saved)
{
    return [saved] (const juce::File& home)
    { saved.copyDirectoryTo (home.getChildFile (".config")); };
}

/** How many pixels of two grabs of one box differ by more than antialiasing does. */
int differingPixels (const x11::Client::Pixels& a, const x11::Client::Pixels& b)
{
    int count = std::abs ((int) a.rgb.size() - (int) b.rgb.size());
    for (std::size_t i = 0; i < std::min (a.rgb.size(), b.rgb.size()); ++i)
        for (const int shift : { 0, 8, 16 })
            if (std::abs ((int) ((a.rgb[i] >> shift) & 0xff) - (int) ((b.rgb[i] >> shift) & 0xff)) > 40)
            {
                ++count;
                break;
            }
    return count;
}

// A changed value text differs in dozens of the box's pixels; the same text drawn again in a few of
// its rounded corner's at most.
constexpr int sameTextAtMost = 8, changedTextAtLeast = 30;

class StandaloneProgramSessionBase
{
protected:
    /** Copies the shared tone (a 440 Hz sine on every key) into a folder of the test's own. */
    juce::File copyTone()
    {
        const auto source = sourceFolder().getChildFile ("tests/data/ui");
        for (const auto* name : { "tone.sfz", "tone.wav" })
            source.getChildFile (name).copyFileTo (instruments.getFolder().getChildFile (name));
        return instruments.getFolder().getChildFile ("tone.sfz");
    }

    unsigned long waitForWindow (const std::string& title)
    {
        unsigned long window = 0;
        EXPECT_TRUE (x.waitFor ([&] { return (window = x.findWindow (title)) != 0; }, 20000))
            << "no window titled \"" << title << "\"";
        // Let the first paints settle.
        x.waitFor ([] { return false; }, 1500);
        return window;
    }

    /** Where the editor's origin is on the screen: JUCE's window draws its own title bar and a border
        around the editor, which sits that border's width from the left, right and bottom edges. */
    std::pair<int, int> editorOrigin (unsigned long window)
    {
        const auto g = x.geometry (window).value_or (x11::Client::Geometry{});
        const auto border = (g.width - designWidth) / 2;
        return { g.x + border, g.y + g.height - designHeight - border };
    }

    x11::Client::Pixels volumeBox (unsigned long window)
    {
        const auto [originX, originY] = editorOrigin (window);
        return x.grab (originX + volumeX, originY + volumeY, volumeWidth, volumeHeight);
    }

    void saveWindow (unsigned long window, const std::string& name)
    {
        if (const auto g = x.geometry (window))
            x11::Client::savePng (x.grab (g->x, g->y, g->width, g->height), "StandaloneProgramSession", name);
    }

    /** Types the volume into the Volume box's value editor (a right click opens it), as a user does. */
    void typeVolume (unsigned long window, const std::string& text)
    {
        const auto [originX, originY] = editorOrigin (window);
        x.click (originX + volumeX + volumeWidth / 2, originY + volumeY + volumeHeight / 2, 3);
        x.waitFor ([] { return false; }, 500);
        x.type (text + "\n");
        // The pointer off the window, so that the box shows no hover.
        x.movePointer (x.workArea().width - 1, x.workArea().height - 1);
        x.waitFor ([] { return false; }, 800);
    }

    TempFolder instruments;
    x11::Client x;
};

struct SessionCase
{
    const char* name;
    bool withDevice;
    bool quitByClose; // the window manager's close, else SIGTERM
};

void PrintTo (const SessionCase& c, std::ostream* out)
{
    *out << c.name;
}

class StandaloneProgramSession : public ::testing::TestWithParam<SessionCase>, protected StandaloneProgramSessionBase
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! x.isConnected())
            GTEST_SKIP() << "needs a display: the test command runs the display tests under xvfb-run";
        if (x.workArea().width < 1600 || x.workArea().height < 1100)
            GTEST_SKIP() << "the screen is smaller than the test's 1920 x 1200";
    }
};

TEST_P (StandaloneProgramSession, ComesBackWithTheInstrumentAndItsEditPlaying)
{
    const auto& c = GetParam();
    std::unique_ptr<JackServer> server;
    std::unique_ptr<JackTestClient> listener;
    std::vector<std::string> environment;
    // Closing asks through the window manager's protocol.
    std::unique_ptr<x11::WindowManager> manager;
    if (c.quitByClose)
    {
        manager = std::make_unique<x11::WindowManager>();
        VELMORA_REQUIRE_WINDOW_MANAGER (*manager)
    }
    if (c.withDevice)
    {
        server = std::make_unique<JackServer>();
        if (! server->started())
        {
            if (mustRun())
                FAIL() << "jackd did not start (scripts/install-deps.sh installs jackd2)";
            GTEST_SKIP() << "no jackd (scripts/install-deps.sh installs jackd2)";
        }
        listener = std::make_unique<JackTestClient>();
        ASSERT_TRUE (listener->open()) << "the JACK server " << server->name << " did not come up";
        environment.push_back (server->environment());
    }
    const auto tone = copyTone();
    const TempFolder kept;

    x11::Client::Pixels edited;
    {
        StandaloneProgram first ({ tone.getFullPathName().toStdString() }, environment,
                                 c.withDevice ? std::function<void (const juce::File&)> (chooseJackDevice) : nullptr);
        std::string line;
        ASSERT_TRUE (first.waitForLine (std::regex ("^Loaded tone\\.sfz"), line)) << first.transcript();
        const auto window = waitForWindow ("Velmora - tone.sfz");
        ASSERT_NE (window, 0u);

        x.movePointer (x.workArea().width - 1, x.workArea().height - 1);
        const auto before = volumeBox (window);
        typeVolume (window, "-12");
        edited = volumeBox (window);
        saveWindow (window, std::string (c.name) + " edited");
        ASSERT_GE (differingPixels (edited, before), changedTextAtLeast) << "the Volume box did not change with the typed volume";

        if (c.quitByClose)
        {
            ASSERT_TRUE (x.closeWindow (window));
            EXPECT_EQ (first.waitForExit(), 0) << first.transcript();
        }
        else
        {
            EXPECT_EQ (first.terminate(), 0) << first.transcript();
        }

        const auto saved = readSavedSession (first.getHome().getChildFile (".config"));
        ASSERT_TRUE (saved.present) << "the quit saved no session";
        EXPECT_EQ (saved.sfzPath, tone.getFullPathName());
        EXPECT_NEAR (saved.volumeDb, -12.0, 0.05);
        first.getHome().getChildFile (".config").copyDirectoryTo (kept.getFolder());
    }

    StandaloneProgram second ({}, environment, settingsFrom (kept.getFolder()));
    std::string line;
    ASSERT_TRUE (second.waitForLine (std::regex ("^Restored the last session: tone\\.sfz$"), line)) << second.transcript();
    const auto window = waitForWindow ("Velmora - tone.sfz");
    ASSERT_NE (window, 0u);
    saveWindow (window, std::string (c.name) + " restored");
    const auto restored = volumeBox (window);
    x11::Client::savePng (restored, "StandaloneProgramSession", std::string (c.name) + " restored volume");
    x11::Client::savePng (edited, "StandaloneProgramSession", std::string (c.name) + " edited volume");
    EXPECT_LE (differingPixels (restored, edited), sameTextAtMost) << "the Volume box does not show the volume of the quit";

    if (c.withDevice)
    {
        std::vector<std::string> outputs;
        // A loaded machine (the sanitizer build, other tests' servers beside it) may take seconds to open it.
        for (int i = 0; i < 400 && outputs.size() < 2; ++i, std::this_thread::sleep_for (std::chrono::milliseconds (50)))
            outputs = listener->ports (":out_[12]$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        ASSERT_EQ (outputs.size(), 2u) << "the program opened no JACK audio device";
        ASSERT_TRUE (listener->connect (outputs[0], listener->name (0)));
        ASSERT_TRUE (listener->connect (outputs[1], listener->name (1)));
        ASSERT_TRUE (listener->connect (listener->midiName(), "Velmora MIDI:midi_in"));
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        listener->takePeak();
        listener->schedule ({ { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) },
                              { (juce::int64) rate / 2, juce::MidiMessage::noteOff (1, 69) } });
        std::this_thread::sleep_for (std::chrono::milliseconds (700));
        const auto peak = listener->takePeak();
        // The sine at full velocity, 12 dB down: well above silence, below full scale.
        EXPECT_GT (peak, 0.01f) << "the restored instrument did not play";
        EXPECT_LT (peak, 0.5f) << "the note did not play at the restored volume";
    }
    else
    {
        EXPECT_NE (second.transcript().find ("no audio output device"), std::string::npos) << second.transcript();
    }

    EXPECT_EQ (second.terminate(), 0) << second.transcript();
    const auto saved = readSavedSession (second.getHome().getChildFile (".config"));
    EXPECT_EQ (saved.sfzPath, tone.getFullPathName());
    EXPECT_NEAR (saved.volumeDb, -12.0, 0.05);
}

const SessionCase sessionCases[] = {
    { "without a device quit by SIGTERM", false, false },
    { "without a device quit by closing the window", false, true },
    { "with a JACK device quit by SIGTERM", true, false },
    { "with a JACK device quit by closing the window", true, true },
};

INSTANTIATE_TEST_SUITE_P (Table, StandaloneProgramSession, ::testing::ValuesIn (sessionCases),
                          [] (const auto& info) { return makeTestCaseName (info.param.name); });

class StandaloneProgramSessionKeeping : public ::testing::Test, protected StandaloneProgramSessionBase
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! x.isConnected())
            GTEST_SKIP() << "needs a display: the test command runs the display tests under xvfb-run";
    }
};

TEST_F (StandaloneProgramSessionKeeping, AQuitWithNothingLoadedKeepsItAndAFileNamedOpensInstead)
{
    const auto tone = copyTone();
    const auto other = instruments.writeText ("other.sfz", "<region> sample=tone.wav key=60\n");
    const TempFolder kept;

    const auto run = [&] (const std::vector<std::string>& arguments, const char* expected)
    {
        StandaloneProgram program (arguments, {}, settingsFrom (kept.getFolder()));
        std::string line;
        EXPECT_TRUE (program.waitForLine (std::regex (expected), line)) << program.transcript();
        // The window up and painted, the session restored or the file opened.
        x.waitFor ([&] { return x.findWindow ("Velmora") != 0; }, 20000);
        x.waitFor ([] { return false; }, 1000);
        EXPECT_EQ (program.terminate(), 0) << program.transcript();
        kept.getFolder().deleteRecursively();
        program.getHome().getChildFile (".config").copyDirectoryTo (kept.getFolder());
        return program.transcript();
    };

    run ({ tone.getFullPathName().toStdString() }, "^Loaded tone\\.sfz");
    EXPECT_EQ (readSavedSession (kept.getFolder()).sfzPath, tone.getFullPathName());

    // A file that does not open: nothing is loaded, and the quit keeps the session.
    const auto missing = run ({ "/nonexistent/missing.sfz" }, "^Could not open missing\\.sfz");
    EXPECT_EQ (missing.find ("Restored"), std::string::npos) << "a file named on the command line replaces the session";
    EXPECT_EQ (readSavedSession (kept.getFolder()).sfzPath, tone.getFullPathName()) << "the empty quit replaced the session";

    // No argument: the session comes back.
    run ({}, "^Restored the last session: tone\\.sfz$");

    // Another file named: it opens, the session stays out of the way, and the quit saves the new one.
    const auto opened = run ({ other.getFullPathName().toStdString() }, "^Loaded other\\.sfz");
    EXPECT_EQ (opened.find ("Restored"), std::string::npos) << opened;
    run ({}, "^Restored the last session: other\\.sfz$");
}
} // namespace
} // namespace velmora::test
