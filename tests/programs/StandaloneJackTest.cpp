// The standalone program playing through a real JACK server (Debian's jackd2 with its dummy driver):
// the device chosen in its settings opens, a note from a JACK MIDI client of the test sounds at its
// output (captured by that client), its Audio/MIDI Settings list and connect its JACK MIDI port, and 30 s of the dense benchmark workload play through it. The
// xruns of that run are a speed figure: printed and recorded with the test's result (the "xruns"
// property), not asserted, since they depend on the build and on what else the machine runs.

#include "tests/programs/AudioMidiSettingsDialog.h"
#include "tests/programs/JackTestServer.h"
#include "tests/programs/StandaloneProgram.h"
#include "tests/support/GoldenFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/X11Client.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::test
{
namespace
{
bool mustRun()
{
    return juce::SystemStats::getEnvironmentVariable ("CI", {}) == "true";
}

/** The dense workload (synth352.sfz, dense60.mid) generated into the folder, or false. */
bool generateWorkload (const juce::File& folder)
{
    const auto generators = sharedTestDataFolder().getParentDirectory().getChildFile ("bench-workloads");
    for (const auto* script : { "gen_instrument.py", "gen_midi.py" })
    {
        juce::ChildProcess child;
        if (! child.start (juce::StringArray{ "python3", generators.getChildFile (script).getFullPathName(), folder.getFullPathName() })
            || ! child.waitForProcessToFinish (120000) || child.getExitCode() != 0)
            return false;
    }
    return folder.getChildFile ("synth352.sfz").existsAsFile() && folder.getChildFile ("dense60.mid").existsAsFile();
}

/** A JACK server of the test's own with the test's client on it, and the program's audio outputs joined
    to that client's inputs once it runs. */
class StandaloneProgramJack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display: the test command runs the display tests under xvfb-run";
        server = std::make_unique<JackServer>();
        if (! server->started())
        {
            if (mustRun())
                FAIL() << "jackd did not start (scripts/install-deps.sh installs jackd2)";
            GTEST_SKIP() << "no jackd (scripts/install-deps.sh installs jackd2)";
        }
        ASSERT_TRUE (test.open()) << "the JACK server " << server->name << " did not come up";
    }

    /** The program's two audio outputs connected to the test's inputs. */
    void connectOutputs()
    {
        std::vector<std::string> outputs;
        // A loaded machine (the sanitizer build, other tests' servers beside it) may take seconds to open it.
        for (int i = 0; i < 400 && outputs.size() < 2; ++i, std::this_thread::sleep_for (std::chrono::milliseconds (50)))
            outputs = test.ports (":out_[12]$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        ASSERT_EQ (outputs.size(), 2u) << "the program opened no JACK audio device";
        ASSERT_TRUE (test.connect (outputs[0], test.name (0)));
        ASSERT_TRUE (test.connect (outputs[1], test.name (1)));
    }

    std::unique_ptr<JackServer> server;
    JackTestClient test; // after the server: closed before it ends
};

TEST_F (StandaloneProgramJack, PlaysANoteFromJackMidiAndTheDenseWorkloadCountingXruns)
{
    const TempFolder workload;
    if (! generateWorkload (workload.getFolder()))
    {
        if (mustRun())
            FAIL() << "the benchmark workload generators (../shared/bench-workloads) did not run";
        GTEST_SKIP() << "the benchmark workload generators (../shared/bench-workloads) are absent";
    }

    StandaloneProgram program ({ workload.getFolder().getChildFile ("synth352.sfz").getFullPathName().toStdString() },
                               { server->environment() }, chooseJackDevice);
    std::string line;
    ASSERT_TRUE (program.waitForLine (std::regex ("^Velmora: JACK MIDI input"), line)) << program.transcript();
    ASSERT_TRUE (program.waitForLine (std::regex ("^Loaded synth352\\.sfz"), line, std::chrono::seconds (120))) << program.transcript();

    // The program's audio outputs and MIDI input, joined to the test's ports.
    ASSERT_NO_FATAL_FAILURE (connectOutputs());
    ASSERT_TRUE (test.connect (test.midiName(), "Velmora MIDI:midi_in"));

    // Silence, then one note: it sounds at the output.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto silence = test.takePeak();
    test.schedule ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                     { (juce::int64) rate / 2, juce::MidiMessage::noteOff (1, 60) } });
    std::this_thread::sleep_for (std::chrono::milliseconds (700));
    const auto note = test.takePeak();
    std::cout << "captured peak: " << silence << " before the note, " << note << " with it" << std::endl;
    EXPECT_LT (silence, 1.0e-4f);
    EXPECT_GT (note, 0.01f) << "the note was not heard at the program's output";

    x11::Client x;
    if (const auto window = x.findWindow ("Velmora"); window != 0)
        if (const auto g = x.geometry (window))
            x11::Client::savePng (x.grab (g->x, g->y, g->width, g->height), "StandaloneProgramJack", "note");

    // 30 s of the dense workload in real time: no xrun.
    juce::MidiFile midi;
    juce::FileInputStream in (workload.getFolder().getChildFile ("dense60.mid"));
    ASSERT_TRUE (in.openedOk() && midi.readFrom (in));
    midi.convertTimestampTicksToSeconds();
    std::vector<std::pair<juce::int64, juce::MidiMessage>> events;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
            if (e->message.getTimeStamp() < 30.0 && (e->message.isNoteOnOrOff() || e->message.isController()))
                events.emplace_back ((juce::int64) std::llround (e->message.getTimeStamp() * rate), e->message);
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    events.emplace_back ((juce::int64) (30.0 * rate), juce::MidiMessage::allNotesOff (1));
    ASSERT_GT (events.size(), 500u);

    const auto xrunsBefore = test.xruns.load();
    test.schedule (events);
    float loudest = 0.0f;
    for (int waited = 0; waited < 40000 && ! test.allSent(); waited += 250)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (250));
        loudest = std::max (loudest, test.takePeak());
        if (waited == 10000)
            if (const auto window = x.findWindow ("Velmora"); window != 0)
                if (const auto g = x.geometry (window))
                    x11::Client::savePng (x.grab (g->x, g->y, g->width, g->height), "StandaloneProgramJack", "dense");
    }
    EXPECT_TRUE (test.allSent());
    const auto xruns = test.xruns.load() - xrunsBefore;
    std::cout << "dense workload: 30 s, " << events.size() << " events, loudest " << loudest << ", " << xruns << " xruns"
              << std::endl;
    EXPECT_GT (loudest, 0.01f);
    ::testing::Test::RecordProperty ("xruns", xruns);

    EXPECT_EQ (program.terminate(), 0) << program.transcript();
}

// The Audio/MIDI Settings as a user meets them with JACK running, under twm: opened from the Options
// menu with real clicks, they list the program's JACK MIDI port among the MIDI inputs and the test's
// MIDI output below it; a click on that output's tick connects it, and a note sent through it sounds.
// The port's own tick switches it off and on again, and it comes back connected to the output chosen.
TEST_F (StandaloneProgramJack, SettingsListTheJackMidiPortAndConnectAnOutputToIt)
{
    const x11::WindowManager manager;
    VELMORA_REQUIRE_WINDOW_MANAGER (manager);
    StandaloneProgram program ({ testDataFile ("ui/tone.sfz").getFullPathName().toStdString() }, { server->environment() },
                               chooseJackDevice);
    std::string line;
    ASSERT_TRUE (program.waitForLine (std::regex ("^Velmora: JACK MIDI input"), line)) << program.transcript();
    ASSERT_TRUE (program.waitForLine (std::regex ("^Loaded tone\\.sfz"), line)) << program.transcript();
    ASSERT_NO_FATAL_FAILURE (connectOutputs());
    const std::string port = "Velmora MIDI:midi_in";
    EXPECT_FALSE (test.midiConnectedTo (port));

    x11::Client x;
    unsigned long window = 0;
    ASSERT_TRUE (x.waitFor ([&] { return (window = x.findWindow ("Velmora - tone.sfz")) != 0; }, 10000));
    x.waitFor ([] { return false; }, 1500);
    const auto dialog = openAudioMidiSettings (x, window);
    ASSERT_NE (dialog, 0u) << "the Options menu opened no settings";

    // The panel's last two lists, found from its bottom by their outlines in the column just inside
    // their left edge: the JACK outputs (the test's one first), above them the MIDI inputs. Without the
    // system's MIDI sequencer (a container, a build machine) the JACK port is the only input. Rows are
    // counted from the panel's top, which stays in place while the panel grows or shrinks below.
    constexpr int row = 22;
    const auto d = x.geometry (dialog).value_or (x11::Client::Geometry{});
    const auto panel = x.grab (d.x, d.y, d.width, d.height);
    x11::Client::savePng (panel, "StandaloneProgramJack", "settings");
    const int listX = (int) (d.width * 0.35);
    const auto outlines = edgesFromBottom (panel, 4); // list edges, bottom up
    ASSERT_EQ (outlines.size(), 4u) << "the panel shows no two lists at its bottom";
    const int sourcesTop = outlines[1], inputsTop = outlines[3];
    const int tickX = d.x + listX + row / 2;
    const bool onlyJackInput = ! juce::File ("/dev/snd/seq").exists();
    const int jackRowCentre = inputsTop + 1 + row / 2;

    x.click (tickX, d.y + sourcesTop + 1 + row / 2);
    EXPECT_TRUE (x.waitFor ([&] { return test.midiConnectedTo (port); }, 3000))
        << "a click on the test's output did not connect it to " << port;
    x.waitFor ([] { return false; }, 500);
    x11::Client::savePng (x.grab (d.x, d.y, d.width, d.height), "StandaloneProgramJack", "settings-connected");

    // One note after the last one's release and reverb have died away: its peak at the test's inputs.
    const auto playNote = [&]
    {
        for (int i = 0; i < 40; ++i)
        {
            test.takePeak();
            std::this_thread::sleep_for (std::chrono::milliseconds (250));
            if (test.takePeak() < 1.0e-4f)
                break;
        }
        test.schedule ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                         { (juce::int64) rate / 2, juce::MidiMessage::noteOff (1, 60) } });
        std::this_thread::sleep_for (std::chrono::milliseconds (800));
        return test.takePeak();
    };
    EXPECT_GT (playNote(), 0.01f) << "the note through the connection made in the settings was not heard";

    // The port's tick: off closes it (the list of outputs goes with it), on brings it back connected.
    if (! onlyJackInput)
    {
        std::cout << "the system's MIDI inputs share the list: the port's own tick is not tried" << std::endl;
        EXPECT_EQ (program.terminate(), 0) << program.transcript();
        return;
    }
    x.click (tickX, d.y + jackRowCentre);
    EXPECT_TRUE (x.waitFor ([&] { return test.ports ("^Velmora MIDI:", JACK_DEFAULT_MIDI_TYPE, 0).empty(); }, 3000))
        << "switched off, the port is still there";
    x.waitFor ([] { return false; }, 500);
    const auto off = x.geometry (dialog).value_or (x11::Client::Geometry{});
    x11::Client::savePng (x.grab (off.x, off.y, off.width, off.height), "StandaloneProgramJack", "settings-off");
    EXPECT_LT (playNote(), 1.0e-4f) << "switched off, the port still plays";
    x.click (tickX, off.y + jackRowCentre);
    EXPECT_TRUE (x.waitFor ([&] { return test.midiConnectedTo (port); }, 3000))
        << "switched on again, the port did not come back connected to the output chosen";
    x.waitFor ([] { return false; }, 500);
    const auto on = x.geometry (dialog).value_or (x11::Client::Geometry{});
    x11::Client::savePng (x.grab (on.x, on.y, on.width, on.height), "StandaloneProgramJack", "settings-on-again");
    EXPECT_GT (playNote(), 0.01f);

    x.pressKey ("Escape");
    EXPECT_TRUE (x.waitFor ([&] { return x.findWindow ("Audio/MIDI Settings") == 0; }, 3000));
    EXPECT_EQ (program.terminate(), 0) << program.transcript();
    EXPECT_FALSE (test.midiConnectedTo (port));

    // The next start, with the settings the quit kept, opens the port connected to the output chosen.
    const TempFolder kept;
    program.getHome().getChildFile (".config").copyDirectoryTo (kept.getFolder());
    StandaloneProgram again ({ testDataFile ("ui/tone.sfz").getFullPathName().toStdString() }, { server->environment() },
                             [&] (const juce::File& home) { kept.getFolder().copyDirectoryTo (home.getChildFile (".config")); });
    ASSERT_TRUE (again.waitForLine (std::regex ("^Velmora: JACK MIDI input"), line)) << again.transcript();
    EXPECT_TRUE (x.waitFor ([&] { return test.midiConnectedTo (port); }, 5000))
        << "the next start did not join the output chosen before\n" << again.transcript()
        << kept.getFolder().getChildFile ("Velmora.settings").loadFileAsString();
    EXPECT_EQ (again.terminate(), 0) << again.transcript();
}
} // namespace
} // namespace velmora::test
