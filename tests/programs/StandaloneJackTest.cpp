// The standalone program playing through a real JACK server (Debian's jackd2 with its dummy driver):
// the device chosen in its settings opens, a note from a JACK MIDI client of the test sounds at its
// output (captured by that client), and 30 s of the dense benchmark workload play through it. The
// xruns of that run are a speed figure: printed and recorded with the test's result (the "xruns"
// property), not asserted, since they depend on the build and on what else the machine runs.

#include "tests/programs/StandaloneProgram.h"
#include "tests/support/GoldenFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/X11Client.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace velmora::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int period = 2048;

/** jackd with the dummy driver, under a server name of its own (JACK_DEFAULT_SERVER, set for this
    process and handed to the program), ended with the test. */
class JackServer
{
public:
    JackServer() : name ("velmora-test-" + std::to_string (::getpid()))
    {
        ::setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        const std::string rateText = std::to_string ((int) rate), periodText = std::to_string (period);
        std::vector<std::string> words{ "jackd", "-n", name, "-d", "dummy", "-r", rateText, "-p", periodText };
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back (w.data());
        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }
    ~JackServer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
        ::unsetenv ("JACK_DEFAULT_SERVER");
    }
    bool started() const { return pid > 0; }
    std::string environment() const { return "JACK_DEFAULT_SERVER=" + name; }

    const std::string name;

private:
    pid_t pid = -1;
};

/** The test's JACK client: a MIDI output the scheduled events leave from, two audio inputs that
    capture what they are connected to, and the server's xrun count. */
class TestClient
{
public:
    bool open()
    {
        for (int i = 0; i < 100 && client == nullptr; ++i)
        {
            jack_status_t status{};
            client = jack_client_open ("velmora-test", JackNoStartServer, &status);
            if (client == nullptr)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        if (client == nullptr)
            return false;
        midiOut = jack_port_register (client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        for (int c = 0; c < 2; ++c)
            audioIn[c] = jack_port_register (client, c == 0 ? "in_l" : "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, [] (jack_nframes_t n, void* self) { return static_cast<TestClient*> (self)->process (n); }, this);
        jack_set_xrun_callback (client, [] (void* self) { ++static_cast<TestClient*> (self)->xruns; return 0; }, this);
        return midiOut != nullptr && audioIn[0] != nullptr && audioIn[1] != nullptr && jack_activate (client) == 0;
    }

    ~TestClient()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    /** The ports of other clients matching the pattern. */
    std::vector<std::string> ports (const char* pattern, const char* type, unsigned long flags)
    {
        std::vector<std::string> found;
        if (const char** names = jack_get_ports (client, pattern, type, flags))
        {
            for (auto** n = names; *n != nullptr; ++n)
                if (std::string (*n).rfind ("velmora-test:", 0) != 0)
                    found.emplace_back (*n);
            jack_free (names);
        }
        return found;
    }

    bool connect (const std::string& from, const std::string& to) { return jack_connect (client, from.c_str(), to.c_str()) == 0; }
    std::string name (int input) const { return jack_port_name (audioIn[input]); }
    std::string midiName() const { return jack_port_name (midiOut); }

    /** Events to send, frames counted from the moment they are handed over; the call blocks for none. */
    void schedule (const std::vector<std::pair<juce::int64, juce::MidiMessage>>& events)
    {
        const std::lock_guard<std::mutex> guard (lock);
        pending = events;
        nextEvent = 0;
        startFrame = framesDone.load();
    }
    bool allSent()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return nextEvent >= pending.size();
    }

    /** The largest sample magnitude captured since the last call. */
    float takePeak() { return peak.exchange (0.0f); }

    std::atomic<int> xruns{ 0 };
    std::atomic<juce::int64> framesDone{ 0 };

private:
    int process (jack_nframes_t n)
    {
        auto* midi = jack_port_get_buffer (midiOut, n);
        jack_midi_clear_buffer (midi);
        // A test client: the lock is uncontended while the events play (the test only polls allSent).
        if (std::unique_lock<std::mutex> guard (lock, std::try_to_lock); guard.owns_lock())
        {
            const auto first = framesDone.load() - startFrame;
            while (nextEvent < pending.size() && pending[nextEvent].first < first + n)
            {
                const auto& [frame, message] = pending[nextEvent++];
                const auto offset = (jack_nframes_t) std::max<juce::int64> (0, frame - first);
                jack_midi_event_write (midi, offset, message.getRawData(), (size_t) message.getRawDataSize());
            }
        }
        float largest = 0.0f;
        for (auto* port : audioIn)
        {
            const auto* samples = static_cast<const float*> (jack_port_get_buffer (port, n));
            for (jack_nframes_t i = 0; i < n; ++i)
                largest = std::max (largest, std::abs (samples[i]));
        }
        for (auto now = peak.load(); largest > now && ! peak.compare_exchange_weak (now, largest);)
        {
        }
        framesDone += n;
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_port_t* audioIn[2] = {};
    std::mutex lock;
    std::vector<std::pair<juce::int64, juce::MidiMessage>> pending;
    size_t nextEvent = 0;
    juce::int64 startFrame = 0;
    std::atomic<float> peak{ 0.0f };
};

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
    TestClient test;
    ASSERT_TRUE (test.open()) << "the JACK server " << server.name << " did not come up";

    // The device chosen, as the Options dialog stores it.
    const auto chooseJack = [] (const juce::File& home)
    {
        const auto settings = home.getChildFile (".config/Velmora.settings");
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
                                  "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"\n"
                                  "                 audioDeviceRate=\"48000\" audioDeviceBufferSize=\"2048\"/>\n  </VALUE>\n</PROPERTIES>\n",
                                  false, false, "\n");
    };
    StandaloneProgram program ({ workload.getFolder().getChildFile ("synth352.sfz").getFullPathName().toStdString() },
                               { server.environment() }, chooseJack);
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
