#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora::test
{
/** The dummy server's rate and period, which the program's device settings name too. */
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
class JackTestClient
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
        jack_set_process_callback (client, [] (jack_nframes_t n, void* self) { return static_cast<JackTestClient*> (self)->process (n); }, this);
        jack_set_xrun_callback (client, [] (void* self) { ++static_cast<JackTestClient*> (self)->xruns; return 0; }, this);
        return midiOut != nullptr && audioIn[0] != nullptr && audioIn[1] != nullptr && jack_activate (client) == 0;
    }

    ~JackTestClient()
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
    /** Whether the test's MIDI output is connected to the named port. */
    bool midiConnectedTo (const std::string& to) { return jack_port_connected_to (midiOut, to.c_str()) != 0; }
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

/** The settings file of a home folder, with the JACK device chosen as the Options dialog stores it. */
inline void chooseJackDevice (const juce::File& home)
{
    const auto settings = home.getChildFile (".config/Velmora.settings");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
                              "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"\n"
                              "                 audioDeviceRate=\"48000\" audioDeviceBufferSize=\"2048\"/>\n  </VALUE>\n</PROPERTIES>\n",
                              false, false, "\n");
}
} // namespace velmora::test
