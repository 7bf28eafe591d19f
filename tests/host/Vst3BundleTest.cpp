// The built VST3 bundle as a host meets it, with nothing of the plug-in linked in: the module is opened
// from the bundle, its component and controller are made from its factory and wired through their
// connection points, and the tests process a note, round-trip the state and open the editor's view.
// Every test runs in a process of its own that starts with a fresh home folder, so the plug-in sees
// fresh settings. Usage: velmora_vst3_host_test [gtest flags] [path of Velmora.vst3]; without a path it
// opens the bundle of the build it belongs to.

#include <gtest/gtest.h>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

std::string bundlePath = VELMORA_VST3_BUNDLE;

constexpr double sampleRate = 48000.0;
constexpr int32 blockSize = 512;

/** The events of one block: a host-owned list that lives on the stack, so counting is not needed. */
class BlockEvents : public IEventList
{
public:
    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kInvalidArgument;
        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        QUERY_INTERFACE (iid, obj, FUnknown::iid, IEventList)
        QUERY_INTERFACE (iid, obj, IEventList::iid, IEventList)
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<Event> events;
};

Event noteOn (int16 pitch, float velocity)
{
    Event e{};
    e.busIndex = 0;
    e.sampleOffset = 0;
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = 0;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    return e;
}

#ifdef VELMORA_RENDER_PROGRAM
// Files a bounce test writes and reads, byte by byte, as the host links nothing of the plug-in.
void putLittle (std::string& bytes, std::uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes.push_back ((char) ((value >> (8 * i)) & 0xff));
}

void putBig (std::string& bytes, std::uint32_t value, int numBytes)
{
    for (int i = numBytes - 1; i >= 0; --i)
        bytes.push_back ((char) ((value >> (8 * i)) & 0xff));
}

bool writeFile (const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (bytes.data(), (std::streamsize) bytes.size());
    return out.good();
}

/** A mono 16-bit WAV of a second of a 220 Hz sine at 0.4. */
std::string sineWav()
{
    std::string samples;
    for (int i = 0; i < (int) sampleRate; ++i)
        putLittle (samples,
                   (std::uint32_t) (std::int16_t) std::lround (0.4 * 32767.0 * std::sin (2.0 * M_PI * 220.0 * i / sampleRate)),
                   2);
    std::string wav = "RIFF";
    putLittle (wav, (std::uint32_t) (36 + samples.size()), 4);
    wav += "WAVEfmt ";
    putLittle (wav, 16, 4);
    putLittle (wav, 1, 2);
    putLittle (wav, 1, 2);
    putLittle (wav, (std::uint32_t) sampleRate, 4);
    putLittle (wav, (std::uint32_t) sampleRate * 2, 4);
    putLittle (wav, 2, 2);
    putLittle (wav, 16, 2);
    wav += "data";
    putLittle (wav, (std::uint32_t) samples.size(), 4);
    return wav + samples;
}

/** A type 0 MIDI file at 480 ticks a beat and 120 beats a minute: (tick, status, key, velocity). */
std::string midiFile (const std::vector<std::array<int, 4>>& events)
{
    std::string track;
    int last = 0;
    for (const auto& e : events)
    {
        // The gap as a variable-length quantity, seven bits a byte, the first bytes flagged.
        const auto gap = (std::uint32_t) (e[0] - last);
        for (int shift = 21; shift > 0; shift -= 7)
            if (gap >> shift)
                track.push_back ((char) (0x80 | ((gap >> shift) & 0x7f)));
        track.push_back ((char) (gap & 0x7f));
        last = e[0];
        track.push_back ((char) e[1]);
        track.push_back ((char) e[2]);
        track.push_back ((char) e[3]);
    }
    track += std::string ("\x00\xff\x2f\x00", 4);
    std::string midi = "MThd";
    putBig (midi, 6, 4);
    putBig (midi, 0, 2);
    putBig (midi, 1, 2);
    putBig (midi, 480, 2);
    midi += "MTrk";
    putBig (midi, (std::uint32_t) track.size(), 4);
    return midi + track;
}

/** Writes the instrument of this program's own the bounce tests play (a second of a sine, naming no
    effects, so the mode's default send reverb plays it) into folder; returns the state a host keeps for
    it, which names the file: restoring it loads the file with its default effects. */
std::string writeOwnInstrument (const std::filesystem::path& folder)
{
    std::filesystem::create_directories (folder);
    if (! writeFile (folder / "tone.wav", sineWav()) ||
        ! writeFile (folder / "own.sfz",
                     "// Velmora: Tone\n<group> group_label=Tone\n<region> sample=tone.wav pitch_keycenter=60\n"))
        return {};
    const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VelmoraPluginState version=\"3\" sfzPath=\"" +
                     (folder / "own.sfz").string() + "\" playbackMode=\"tone\" outputTrimVolumeDb=\"0\" outputTrimPan=\"0\"/>";
    std::string state;
    putLittle (state, 0x21324356, 4);
    putLittle (state, (std::uint32_t) xml.size(), 4);
    state += xml;
    state.push_back ('\0');
    return state;
}

/** The events of the block from frame start, length frames long: the notes (frame, whether on) of key 60
    at velocity 100 that fall in it. */
BlockEvents eventsOfBlock (const std::vector<std::pair<int64, bool>>& notes, int64 start, int32 length)
{
    BlockEvents events;
    for (const auto& [at, isOn] : notes)
        if (at >= start && at < start + length)
        {
            auto e = noteOn (60, isOn ? 100.0f / 127.0f : 0.0f);
            e.sampleOffset = (int32) (at - start);
            if (! isOn)
            {
                e.type = Event::kNoteOffEvent;
                e.noteOff = { 0, 60, 0.0f, -1, 0.0f };
            }
            events.events.push_back (e);
        }
    return events;
}

/** One block of the transport into the stereo output, as a host calls it. */
tresult processBlock (IAudioProcessor& processor, int32 mode, int32 numSamples, AudioBusBuffers& output,
                      BlockEvents& events, ProcessContext& context)
{
    ProcessData data{};
    data.processMode = mode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = numSamples;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputEvents = &events;
    data.processContext = &context;
    return processor.process (data);
}

/** The largest difference of a bounce from the render over the render's length, and the render's peak. */
std::pair<double, double> differenceFrom (const std::vector<std::vector<float>>& rendered,
                                          const std::vector<std::vector<float>>& bounced)
{
    double largest = 0.0, peak = 0.0;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < rendered[c].size(); ++i)
        {
            largest = std::max (largest, (double) std::abs (bounced[c][i] - rendered[c][i]));
            peak = std::max (peak, (double) std::abs (rendered[c][i]));
        }
    return { largest, peak };
}

/** The two channels of a 32-bit float WAV, or nothing. */
std::vector<std::vector<float>> readFloatWav (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto little = [&bytes] (std::size_t at, int n)
    {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | (std::uint8_t) bytes[at + (std::size_t) i];
        return v;
    };
    std::size_t channels = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto id = bytes.substr (at, 4);
        const auto size = (std::size_t) little (at + 4, 4);
        if (id == "fmt ")
            channels = little (at + 10, 2);
        if (id == "data" && channels == 2)
        {
            std::vector<std::vector<float>> audio (2);
            for (std::size_t i = 0; at + 8 + (i + 1) * 8 <= bytes.size() && (i + 1) * 8 <= size; ++i)
                for (std::size_t c = 0; c < 2; ++c)
                {
                    const auto bits = little (at + 8 + i * 8 + c * 4, 4);
                    float value;
                    std::memcpy (&value, &bits, 4);
                    audio[c].push_back (value);
                }
            return audio;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

/** velmora-render's output of the instrument and MIDI file in folder ("own.sfz", midiName), or nothing. */
std::vector<std::vector<float>> renderOf (const std::filesystem::path& folder, const std::string& midiName)
{
    const auto wav = folder / "render.wav";
    const auto command = std::string (VELMORA_RENDER_PROGRAM) + " --sfz " + (folder / "own.sfz").string() +
                         " --midi " + (folder / midiName).string() + " --wav " + wav.string() + " > " +
                         (folder / "render.log").string() + " 2>&1";
    if (std::system (command.c_str()) != 0)
        return {};
    return readFloatWav (wav);
}
#endif

/** The plug-in loaded from its bundle, its component initialised and connected to its controller.
    TearDown undoes every step in reverse and checks that the module lets itself be closed. */
class Vst3Bundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto library = std::filesystem::path (bundlePath) / "Contents" / "x86_64-linux" / "Velmora.so";
        module = ::dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (module, nullptr) << ::dlerror();

        using Entry = bool (*) (void*);
        using Factory = IPluginFactory* (*) ();
        const auto entry = reinterpret_cast<Entry> (::dlsym (module, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()> (::dlsym (module, "ModuleExit"));
        const auto factoryOf = reinterpret_cast<Factory> (::dlsym (module, "GetPluginFactory"));
        ASSERT_TRUE (entry != nullptr && moduleExit != nullptr && factoryOf != nullptr);
        ASSERT_TRUE (entry (module));
        entered = true;

        factory = factoryOf();
        ASSERT_NE (factory, nullptr);

        // The audio module class named after the plug-in.
        TUID componentId{};
        bool found = false;
        for (int32 i = 0; i < factory->countClasses() && ! found; ++i)
        {
            PClassInfo info{};
            ASSERT_EQ (factory->getClassInfo (i, &info), kResultOk);
            if (std::strcmp (info.category, kVstAudioEffectClass) == 0 && std::strcmp (info.name, "Velmora") == 0)
            {
                std::memcpy (componentId, info.cid, sizeof (TUID));
                found = true;
            }
        }
        ASSERT_TRUE (found) << "no \"" << kVstAudioEffectClass << "\" named Velmora";

        host = owned (new HostApplication());
        ASSERT_EQ (factory->createInstance (componentId, IComponent::iid, (void**) &component), kResultOk);
        ASSERT_NE (component, nullptr);
        ASSERT_EQ (component->initialize (host), kResultOk);
        componentInitialised = true;

        TUID controllerId{};
        ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
        ASSERT_EQ (factory->createInstance (controllerId, IEditController::iid, (void**) &controller), kResultOk);
        ASSERT_NE (controller, nullptr);
        ASSERT_EQ (controller->initialize (host), kResultOk);
        controllerInitialised = true;

        ASSERT_EQ (component->queryInterface (IConnectionPoint::iid, (void**) &componentPoint), kResultOk);
        ASSERT_EQ (controller->queryInterface (IConnectionPoint::iid, (void**) &controllerPoint), kResultOk);
        ASSERT_EQ (componentPoint->connect (controllerPoint), kResultOk);
        ASSERT_EQ (controllerPoint->connect (componentPoint), kResultOk);
        connected = true;
    }

    void TearDown() override
    {
        if (connected)
        {
            EXPECT_EQ (componentPoint->disconnect (controllerPoint), kResultOk);
            EXPECT_EQ (controllerPoint->disconnect (componentPoint), kResultOk);
        }
        if (componentPoint != nullptr)
            componentPoint->release();
        if (controllerPoint != nullptr)
            controllerPoint->release();
        if (controllerInitialised)
            EXPECT_EQ (controller->terminate(), kResultOk);
        if (controller != nullptr)
            controller->release();
        if (componentInitialised)
            EXPECT_EQ (component->terminate(), kResultOk);
        if (component != nullptr)
            component->release();
        if (factory != nullptr)
            factory->release();
        host = nullptr;
        if (entered)
            EXPECT_TRUE (moduleExit());
        if (module != nullptr)
            EXPECT_EQ (::dlclose (module), 0) << ::dlerror();
    }

    void* module = nullptr;
    bool (*moduleExit)() = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
    IPtr<HostApplication> host;
    IComponent* component = nullptr;
    IEditController* controller = nullptr;
    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;
    bool componentInitialised = false, controllerInitialised = false, connected = false;
};

TEST_F (Vst3Bundle, ProcessesANoteWithFiniteOutput)
{
    FUnknownPtr<IAudioProcessor> processor (component);
    ASSERT_TRUE (processor);
    EXPECT_EQ (processor->canProcessSampleSize (kSample32), kResultTrue);

    // Every output bus active, with buffers of its channel count; the event input carries the note.
    const auto outputBuses = component->getBusCount (kAudio, kOutput);
    ASSERT_GE (outputBuses, 1);
    std::vector<std::vector<std::vector<float>>> samples ((size_t) outputBuses);
    std::vector<std::vector<float*>> channelPointers ((size_t) outputBuses);
    std::vector<AudioBusBuffers> outputs ((size_t) outputBuses);
    for (int32 bus = 0; bus < outputBuses; ++bus)
    {
        BusInfo info{};
        ASSERT_EQ (component->getBusInfo (kAudio, kOutput, bus, info), kResultOk);
        ASSERT_EQ (component->activateBus (kAudio, kOutput, bus, true), kResultOk);
        auto& channels = samples[(size_t) bus];
        channels.assign ((size_t) info.channelCount, std::vector<float> ((size_t) blockSize, 0.0f));
        for (auto& channel : channels)
            channelPointers[(size_t) bus].push_back (channel.data());
        outputs[(size_t) bus].numChannels = info.channelCount;
        outputs[(size_t) bus].channelBuffers32 = channelPointers[(size_t) bus].data();
    }
    ASSERT_GE (component->getBusCount (kEvent, kInput), 1);
    ASSERT_EQ (component->activateBus (kEvent, kInput, 0, true), kResultOk);

    ProcessSetup setup{ kRealtime, kSample32, blockSize, sampleRate };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    ASSERT_EQ (component->setActive (true), kResultOk);
    EXPECT_EQ (processor->setProcessing (true), kResultOk);

    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
    context.sampleRate = sampleRate;
    context.tempo = 120.0;

    for (int block = 0; block < 4; ++block)
    {
        BlockEvents events;
        if (block == 0)
            events.events.push_back (noteOn (60, 0.8f));

        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = blockSize;
        data.numOutputs = outputBuses;
        data.outputs = outputs.data();
        data.inputEvents = &events;
        data.processContext = &context;
        EXPECT_EQ (processor->process (data), kResultOk) << "block " << block;
        context.projectTimeSamples += blockSize;

        for (size_t bus = 0; bus < samples.size(); ++bus)
            for (size_t channel = 0; channel < samples[bus].size(); ++channel)
                for (size_t i = 0; i < samples[bus][channel].size(); ++i)
                    ASSERT_TRUE (std::isfinite (samples[bus][channel][i]))
                        << "block " << block << ", bus " << bus << ", channel " << channel << ", sample " << i;
    }

    EXPECT_EQ (processor->setProcessing (false), kResultOk);
    EXPECT_EQ (component->setActive (false), kResultOk);
}

#ifdef VELMORA_RENDER_PROGRAM
// An instrument of this program's own that names no effects plays through the mode's default send reverb,
// whose modulation runs on while the host keeps the plug-in processing, stopped. Two playback starts in
// real time, after different silences, and an offline bounce (the sample streamed from the disk as fast
// as the host asks) each give velmora-render's samples of the same MIDI; the tail the plug-in reports
// holds the render's.
TEST_F (Vst3Bundle, PlaybackStartsAndAnOfflineBounceGiveTheRenderersSamples)
{
    const auto folder = std::filesystem::path (::getenv ("HOME")) / "bounce";
    auto state = writeOwnInstrument (folder);
    ASSERT_FALSE (state.empty());
    // A quarter note (0.25 s) at the sample's own pitch.
    ASSERT_TRUE (writeFile (folder / "note.mid", midiFile ({ { 0, 0x90, 60, 100 }, { 240, 0x80, 60, 0 } })));
    const auto noteOffFrame = 12000;
    const std::vector<std::pair<int64, bool>> notes{ { 0, true }, { noteOffFrame, false } };

    const auto rendered = renderOf (folder, "note.mid");
    ASSERT_EQ (rendered.size(), 2u);
    ASSERT_GT (rendered[0].size(), (std::size_t) (2 * sampleRate));

    FUnknownPtr<IAudioProcessor> processor (component);
    ASSERT_TRUE (processor);
    ASSERT_EQ (component->getBusCount (kAudio, kOutput), 1);
    ASSERT_EQ (component->activateBus (kAudio, kOutput, 0, true), kResultOk);
    ASSERT_EQ (component->activateBus (kEvent, kInput, 0, true), kResultOk);
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) blockSize, 0.0f));
    std::vector<float*> pointers{ channels[0].data(), channels[1].data() };
    AudioBusBuffers output{};
    output.numChannels = 2;
    output.channelBuffers32 = pointers.data();

    const auto start = [&] (int32 mode)
    {
        ProcessSetup setup{ mode, kSample32, blockSize, sampleRate };
        ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
        ASSERT_EQ (component->setActive (true), kResultOk);
        EXPECT_EQ (processor->setProcessing (true), kResultOk);
    };
    const auto stop = [&]
    {
        EXPECT_EQ (processor->setProcessing (false), kResultOk);
        EXPECT_EQ (component->setActive (false), kResultOk);
    };

    ProcessContext context{};
    context.sampleRate = sampleRate;
    context.tempo = 120.0;
    context.state = ProcessContext::kTempoValid;

    // Blocks of the transport; in real time paced as a device would call them while the note's sample
    // streams from the disk.
    const auto play = [&] (int32 mode, std::size_t numFrames, bool isPlaying, std::vector<std::vector<float>>* into)
    {
        context.state = ProcessContext::kTempoValid | (isPlaying ? ProcessContext::kPlaying : 0u);
        for (std::size_t done = 0; done < numFrames; done += (std::size_t) blockSize)
        {
            auto events = isPlaying ? eventsOfBlock (notes, context.projectTimeSamples, blockSize) : BlockEvents();
            ASSERT_EQ (processBlock (*processor, mode, blockSize, output, events, context), kResultOk);
            if (isPlaying)
                context.projectTimeSamples += blockSize;
            if (into != nullptr)
                for (std::size_t c = 0; c < 2; ++c)
                    (*into)[c].insert ((*into)[c].end(), channels[c].begin(),
                                       channels[c].begin() + (std::ptrdiff_t) std::min ((std::size_t) blockSize, numFrames - done));
            if (mode == kRealtime && (! isPlaying || context.projectTimeSamples < 1.5 * sampleRate))
                std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate)));
        }
    };

    const auto expectTheRender = [&] (const std::vector<std::vector<float>>& bounced)
    {
        const auto [largest, peak] = differenceFrom (rendered, bounced);
        EXPECT_GT (peak, 0.05);
        EXPECT_LT (largest, 1.0e-6);
    };

    start (kRealtime);
    auto stream = owned (new MemoryStream());
    ASSERT_EQ (stream->write (state.data(), (int32) state.size(), nullptr), kResultOk);
    ASSERT_EQ (stream->seek (0, IBStream::kIBSeekSet, nullptr), kResultOk);
    ASSERT_EQ (component->setState (stream), kResultOk);

    for (const auto stoppedSeconds : { 1.3, 0.45 })
    {
        SCOPED_TRACE (stoppedSeconds);
        play (kRealtime, (std::size_t) (stoppedSeconds * sampleRate), false, nullptr);
        context.projectTimeSamples = 0;
        std::vector<std::vector<float>> bounced (2);
        play (kRealtime, rendered[0].size(), true, &bounced);
        expectTheRender (bounced);
    }
    stop();

    {
        SCOPED_TRACE ("offline");
        start (kOffline);
        context.projectTimeSamples = 0;
        std::vector<std::vector<float>> bounced (2);
        play (kOffline, rendered[0].size(), true, &bounced);
        expectTheRender (bounced);
        stop();
    }

    const auto tailSamples = processor->getTailSamples();
    EXPECT_GE (tailSamples, (uint32) (rendered[0].size() - noteOffFrame) - (uint32) sampleRate);
    EXPECT_LE (tailSamples, (uint32) (10.0 * sampleRate));
}

// Ardour's track bounce prepares the plug-in for blocks of 8192 samples and calls them back to back in
// real-time mode, far faster than real time; an export of a session run in such blocks is offline. A
// note that starts early in a block plays within it far past the head its sample keeps in memory (the
// rest streams from the disk), also in the first blocks, before the host's pace shows; either way the
// bounce plays the render's samples, with no gap where the head ends.
TEST_F (Vst3Bundle, LongBlocksBackToBackGiveTheRenderersSamples)
{
    constexpr int32 longBlock = 8192;
    const auto folder = std::filesystem::path (::getenv ("HOME")) / "long-blocks";
    auto state = writeOwnInstrument (folder);
    ASSERT_FALSE (state.empty());
    // Half a second from the start of the first block, before the host's pace shows, and again from 464
    // samples into the ninth block (66000 samples in), where it is known: 7728 samples of the note in that
    // block.
    ASSERT_TRUE (writeFile (folder / "note.mid", midiFile ({ { 0, 0x90, 60, 100 },
                                                             { 480, 0x80, 60, 0 },
                                                             { 1320, 0x90, 60, 100 },
                                                             { 1800, 0x80, 60, 0 } })));
    const std::vector<std::pair<int64, bool>> notes{ { 0, true }, { 24000, false }, { 66000, true }, { 90000, false } };
    const auto rendered = renderOf (folder, "note.mid");
    ASSERT_EQ (rendered.size(), 2u);

    FUnknownPtr<IAudioProcessor> processor (component);
    ASSERT_TRUE (processor);
    ASSERT_EQ (component->activateBus (kAudio, kOutput, 0, true), kResultOk);
    ASSERT_EQ (component->activateBus (kEvent, kInput, 0, true), kResultOk);
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) longBlock, 0.0f));
    std::vector<float*> pointers{ channels[0].data(), channels[1].data() };
    AudioBusBuffers output{};
    output.numChannels = 2;
    output.channelBuffers32 = pointers.data();

    struct Run
    {
        const char* name;
        int32 mode;
        // Blocks with the transport stopped before playback, as a session is open before its bounce;
        // without them the bounce starts straight after the preparation, as Ardour's track bounce does.
        bool playsBeforeTheBounce;
    };
    auto restored = false;
    // The first run reads every page from the disk; the later ones may find them in memory.
    for (const auto& [name, mode, playsBefore] : { Run{ "real-time mode, straight after preparing", kRealtime, false },
                                                   Run{ "real-time mode", kRealtime, true },
                                                   Run{ "offline", kOffline, true } })
    {
        SCOPED_TRACE (name);
        ProcessSetup setup{ mode, kSample32, longBlock, sampleRate };
        ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
        ASSERT_EQ (component->setActive (true), kResultOk);
        EXPECT_EQ (processor->setProcessing (true), kResultOk);
        if (! std::exchange (restored, true))
        {
            auto stream = owned (new MemoryStream());
            ASSERT_EQ (stream->write (state.data(), (int32) state.size(), nullptr), kResultOk);
            ASSERT_EQ (stream->seek (0, IBStream::kIBSeekSet, nullptr), kResultOk);
            ASSERT_EQ (component->setState (stream), kResultOk);
        }

        ProcessContext context{};
        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        std::vector<std::vector<float>> bounced (2);
        // With the transport stopped: after the restore a second at a device's pace, as a session is
        // open before its bounce, and then a few blocks as the host runs them right before it.
        const auto pacedBlocks = mode == kRealtime ? (int) (sampleRate / longBlock) + 1 : 0;
        for (auto block = playsBefore ? -4 - pacedBlocks : 0; bounced[0].size() < rendered[0].size(); ++block)
        {
            const auto isPlaying = block >= 0;
            if (block < -4)
                std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * longBlock / sampleRate)));
            context.state = ProcessContext::kTempoValid | (isPlaying ? ProcessContext::kPlaying : 0u);
            context.projectTimeSamples = isPlaying ? (int64) block * longBlock : 0;
            auto events = isPlaying ? eventsOfBlock (notes, context.projectTimeSamples, longBlock) : BlockEvents();
            ASSERT_EQ (processBlock (*processor, mode, longBlock, output, events, context), kResultOk);
            if (isPlaying)
                for (std::size_t c = 0; c < 2; ++c)
                    bounced[c].insert (bounced[c].end(), channels[c].begin(), channels[c].end());
        }
        EXPECT_EQ (processor->setProcessing (false), kResultOk);
        EXPECT_EQ (component->setActive (false), kResultOk);

        const auto [largest, peak] = differenceFrom (rendered, bounced);
        EXPECT_GT (peak, 0.05);
        EXPECT_LT (largest, 1.0e-6);
    }
}
#endif

TEST_F (Vst3Bundle, StateRoundTripsThroughTheComponent)
{
    auto stream = owned (new MemoryStream());
    ASSERT_EQ (component->getState (stream), kResultOk);
    ASSERT_GT (stream->getSize(), 0);

    ASSERT_EQ (stream->seek (0, IBStream::kIBSeekSet, nullptr), kResultOk);
    EXPECT_EQ (component->setState (stream), kResultOk);

    // The restored state is the state that was saved.
    auto again = owned (new MemoryStream());
    ASSERT_EQ (component->getState (again), kResultOk);
    EXPECT_EQ (std::string (again->getData(), (size_t) again->getSize()),
               std::string (stream->getData(), (size_t) stream->getSize()));

    // The controller is handed the same state, as a host does after a load. JUCE's controller takes its
    // values from the processor and leaves the stream to the SDK's base class, which answers
    // kNotImplemented.
    ASSERT_EQ (stream->seek (0, IBStream::kIBSeekSet, nullptr), kResultOk);
    const auto handed = controller->setComponentState (stream);
    EXPECT_TRUE (handed == kResultOk || handed == kNotImplemented) << "result " << handed;
}

/** The controller's editor view, released by the end of the test. */
struct EditorView
{
    explicit EditorView (IEditController& controller) : view (controller.createView (ViewType::kEditor)) {}
    ~EditorView()
    {
        if (view != nullptr)
            view->release();
    }
    EditorView (const EditorView&) = delete;
    EditorView& operator= (const EditorView&) = delete;

    IPlugView* view;
};

TEST_F (Vst3Bundle, EditorViewEmbedsInAnX11Window)
{
    EditorView editor (*controller);
    ASSERT_NE (editor.view, nullptr);
    EXPECT_EQ (editor.view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);

    ViewRect size{};
    ASSERT_EQ (editor.view->getSize (&size), kResultOk);
    EXPECT_GT (size.getWidth(), 0);
    EXPECT_GT (size.getHeight(), 0);
}

TEST_F (Vst3Bundle, EditorViewHasTheDesignSize)
{
    EditorView editor (*controller);
    ASSERT_NE (editor.view, nullptr);

    ViewRect size{};
    ASSERT_EQ (editor.view->getSize (&size), kResultOk);
    EXPECT_EQ (size.getWidth(), 1500);
    EXPECT_EQ (size.getHeight(), 1006);
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (argc > 1)
        bundlePath = argv[1];

    // A home folder of its own, made before the module is opened: the plug-in finds no stored settings
    // and writes none into the user's.
    auto home = (std::filesystem::temp_directory_path() / "velmora-vst3-host-XXXXXX").string();
    if (::mkdtemp (home.data()) == nullptr)
    {
        std::cerr << "cannot make a temporary home folder\n";
        return 1;
    }
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

    const auto result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
