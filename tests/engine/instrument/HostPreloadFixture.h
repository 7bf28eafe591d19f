#pragma once

#include "engine/instrument/SharedSamplePool.h"
#include "engine/state/PluginStateSerializer.h"
#include "tests/support/FileTimes.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <vector>

namespace velmora::test
{
/** One state of this plug-in as the host keeps it in a program file's slot. */
struct HostProgramState
{
    juce::String sfzPath;
    juce::String documentText; // no "SfzDocument" child when empty
    bool usesStoredSamplePaths = false;
    juce::String playbackMode = "tone";
    bool wrappedAsVst3 = false;
};

/** The binary XML block of the state, as the plug-in's getStateInformation hands it to the host. */
inline juce::MemoryBlock makeStateBlock (const HostProgramState& state)
{
    juce::XmlElement root ("VelmoraPluginState");
    root.setAttribute ("version", 3);
    root.setAttribute ("sfzPath", state.sfzPath);
    root.setAttribute ("playbackMode", state.playbackMode);

    if (state.usesStoredSamplePaths)
        root.setAttribute ("quillonSamplePaths", " yes");

    if (state.documentText.isNotEmpty())
        root.createNewChildElement ("SfzDocument")->addTextElement (state.documentText);

    juce::MemoryBlock block;
    engine::PluginStateSerializer::wrapDocument (root, block);

    if (! state.wrappedAsVst3)
        return block;

    // The host's VST3 wrapper: the real block in the framework's memory-block encoding.
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock outer;
    engine::PluginStateSerializer::wrapDocument (wrapper, outer);
    return outer;
}

/** A program file's text: one slot per block, each in standard Base64. */
inline juce::String makeProgramText (const std::vector<juce::MemoryBlock>& slotBlocks)
{
    juce::XmlElement program ("QuillonProgram");
    auto* slots = program.createNewChildElement ("PluginSlotsState");

    for (const auto& block : slotBlocks)
        slots->createNewChildElement ("Slot")->setAttribute ("state",
                                                             juce::Base64::toBase64 (block.getData(), block.getSize()));

    auto* object = new juce::DynamicObject();
    object->setProperty ("name", "Program");
    object->setProperty ("pluginState", program.toString (juce::XmlElement::TextFormat().singleLine()));
    return juce::JSON::toString (juce::var (object));
}

inline juce::MemoryBlock otherPluginBlock()
{
    juce::XmlElement root ("OtherPluginState");
    root.setAttribute ("sfzPath", "/Other/Thing.sfz");
    root.createNewChildElement ("SfzDocument")->addTextElement ("<region> sample=x.wav");
    juce::MemoryBlock block;
    engine::PluginStateSerializer::wrapDocument (root, block);
    return block;
}

/** A stepped pool with one user inside a temporary home (HOME points into it, XDG_CONFIG_HOME is unset),
    the host's manifest in its settings folder and a wall clock the test moves. */
struct HostPreloadFixture
{
    TempFolder home;
    ScopedEnvironment environment{ { "HOME", home.getFolder().getFullPathName() },
                                   { "XDG_CONFIG_HOME", std::nullopt } };
    std::atomic<juce::int64> clockMs{ 1000000 };
    engine::SharedSamplePool::ThreadMode threadMode;
    engine::SharedSamplePool pool{ threadMode };
    juce::File settingsFolder = home.getFolder().getChildFile (".config/Brevont Audio/QUILLON/Settings");
    juce::File manifest = settingsFolder.getChildFile ("SFZPreloadManifest.json");
    juce::File status = settingsFolder.getChildFile ("SFZPreloadStatus.json");
    juce::File userResources = home.getFolder().getChildFile ("Documents/Brevont Audio/QUILLON");

    /** With the pool's own thread the real wall clock runs and the test waits instead of stepping. */
    explicit HostPreloadFixture (bool registerUser = true, engine::SharedSamplePool::ThreadMode mode =
                                                               engine::SharedSamplePool::ThreadMode::steppedByCaller)
        : threadMode (mode)
    {
        const auto isStepped = mode == engine::SharedSamplePool::ThreadMode::steppedByCaller;

        if (isStepped)
            pool.setWallClock ([this] { return clockMs.load(); });

        if (registerUser)
        {
            pool.registerUser();

            if (isStepped)
                pool.runIdlePass();
        }
    }

    ~HostPreloadFixture()
    {
        if (pool.getUserCount() > 0)
            pool.unregisterUser();
    }

    juce::String relative (const juce::File& file) const { return file.getRelativePathFrom (home.getFolder()); }

    juce::File addSample (const juce::File& file, int numFrames = 2048) const
    {
        TestWavSpec spec;
        spec.numFrames = numFrames;
        return writeTestWav (home, relative (file), spec);
    }

    juce::File writeProgram (const juce::String& name, const std::vector<juce::MemoryBlock>& slotBlocks) const
    {
        return home.writeText ("Programs/" + name, makeProgramText (slotBlocks));
    }

    /** Writes the manifest with the mode and programs, its modification time moved on so that the pool
        sees a new signature even within one millisecond. */
    void writeManifest (const juce::String& mode, const juce::Array<juce::File>& programs,
                        const juce::String& session = "session-1",
                        const juce::String& type = "QUILLONSFZPreloadManifest")
    {
        juce::Array<juce::var> files;
        for (const auto& program : programs)
            files.add (program.getFullPathName());

        auto* object = new juce::DynamicObject();
        object->setProperty ("type", type);
        object->setProperty ("version", 3);
        object->setProperty ("userResourceRoot", userResources.getFullPathName());
        object->setProperty ("factoryResourceRoot", settingsFolder.getParentDirectory().getFullPathName());
        object->setProperty ("mode", mode);
        object->setProperty ("session", session);
        object->setProperty ("programFiles", files);
        writeManifestText (juce::JSON::toString (juce::var (object)));
    }

    /** Written beside the manifest with its time set, then renamed over it in one step: a pool thread
        that reads meanwhile sees the old manifest or the new one, never the new text with a time of its
        own (which it would publish, and then publish again once the time was set). */
    void writeManifestText (const juce::String& text)
    {
        settingsFolder.createDirectory();
        const auto written = settingsFolder.getChildFile ("SFZPreloadManifest.json.writing");
        ASSERT_TRUE (written.replaceWithText (text));
        manifestStamp += 1000;
        ASSERT_TRUE (setModificationTimeMs (written, manifestStamp));
        ASSERT_EQ (std::rename (written.getFullPathName().toRawUTF8(), manifest.getFullPathName().toRawUTF8()), 0);
    }

    void configure (engine::SampleLoadingProfile profile = engine::profileForMode (engine::SampleLoadingMode::fastDisk))
    {
        pool.configureQuillonHostPreload (manifest, profile);
    }

    /** One pass of the pool thread after the manifest's check interval. */
    void pass()
    {
        clockMs += 600;
        pool.runIdlePass();
    }

    /** The status file's keys and values, in file order. */
    std::vector<std::pair<juce::String, juce::var>> readStatus() const
    {
        std::vector<std::pair<juce::String, juce::var>> result;
        const auto json = juce::JSON::parse (status.loadFileAsString());

        if (auto* object = json.getDynamicObject())
            for (const auto& property : object->getProperties())
                result.emplace_back (property.name.toString(), property.value);

        return result;
    }

    juce::var statusValue (const char* key) const { return juce::JSON::parse (status.loadFileAsString())[key]; }

    juce::int64 manifestStamp = juce::Time::getCurrentTime().toMilliseconds() - 3600000;
};
} // namespace velmora::test
