// The standalone program playing through a real JACK server (Debian's jackd2 with its dummy driver):
// the device chosen in its settings opens, a note from a JACK MIDI client of the test sounds at its
// output (captured by that client), and 30 s of the dense benchmark workload play through it. The
// xruns of that run are a speed figure: printed and recorded with the test's result (the "xruns"
// property), not asserted, since they depend on the build and on what else the machine runs.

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

TEST (StandaloneProgramJack, PlaysANoteFromJackMidiAndTheDenseWorkloadCountingXruns)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: the test command runs the display tests under xvfb-run";
    const TempFolder workload;
    if (! generateWorkload (workload.getFolder()))
    {
        if (mustRun())
            FAIL() << "the benchmark workload generators (../shared/bench-workloads) did not run";
        GTEST_SKIP() << "the benchmark workload generators (../shared/bench-workloads) are absent";
    }

    const JackServer server;
    if (! server.started())
    {
        if (mustRun())
            FAIL() << "jackd did not start (scripts/install-deps.sh installs jackd2)";
        GTEST_SKIP() << "no jackd (scripts/install-deps.sh installs jackd2)";
    }
    JackTestClient test;
    ASSERT_TRUE (test.open()) << "the JACK server " << server.name << " did not come up";

    StandaloneProgram program ({ workload.getFolder().getChildFile ("synth352.sfz").getFullPathName().toStdString() },
                               { server.environment() }, chooseJackDevice);
    std::string line;
    ASSERT_TRUE (program.waitForLine (std::regex ("^Velmora: JACK MIDI input"), line)) << program.transcript();
    ASSERT_TRUE (program.waitForLine (std::regex ("^Loaded synth352\\.sfz"), line, std::chrono::seconds (120))) << program.transcript();

    // The program's audio outputs and MIDI input, joined to the test's ports.
    std::vector<std::string> outputs;
    for (int i = 0; i < 100 && outputs.size() < 2; ++i, std::this_thread::sleep_for (std::chrono::milliseconds (50)))
        outputs = test.ports (":out_[12]$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    ASSERT_EQ (outputs.size(), 2u) << "the program opened no JACK audio device";
    ASSERT_TRUE (test.connect (outputs[0], test.name (0)));
    ASSERT_TRUE (test.connect (outputs[1], test.name (1)));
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
} // namespace
} // namespace velmora::test
