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

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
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
