/*
 * Checks how plug-in states are taken out of the host's program files and turned into document
 * text, an SFZ file and sample files. A fixture lays out the resource folders in a temporary home.
 * The tests build state blocks and read them back from program files through the pool, or through
 * the reader directly, and one test holds both routes against each other. A refused path is
 * reported beside the state and doesn't drop it.
 */
#include "engine/instrument/QuillonProgramReader.h"
#include "engine/instrument/SharedSamplePool.h"
#include "settings/store/SettingsPaths.h"
#include "tests/engine/instrument/HostPreloadFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using test::HostPreloadFixture;
using test::HostProgramState;
using test::makeStateBlock;

/** A home with the host's resources: an instrument below the user resource root, a shared sample below
    the factory resource root and a factory instrument in the settings folder. */
struct ProgramFixture : HostPreloadFixture
{
    // No pool user is registered, because these tests call the collecting method directly and run
    // no pool pass. The members declared below are already set when this body runs, so it can use
    // them to write the files.
    ProgramFixture() : HostPreloadFixture (false)
    {
        addSample (userResources.getChildFile ("Piano/Kick.wav"));
        addSample (userResources.getChildFile ("Drums/Snare.wav"));
        addSample (factoryRoot.getChildFile ("Shared/Hat.wav"));
        home.writeText (relative (pianoFile), "<region> sample=Kick.wav\n");
        addSample (factoryFolder.getChildFile ("Strings/Cello.wav"));
        home.writeText (relative (factoryFolder.getChildFile ("Strings/Strings.sfz")), "<region> sample=Cello.wav\n");
    }

    juce::File factoryRoot = settingsFolder.getParentDirectory();
    juce::File pianoFile = userResources.getChildFile ("Piano/Piano.sfz");
    // The base class has redirected HOME by now, so this path is worked out for the temporary
    // home; the constructor relies on that when it writes the factory files relative to home.
    juce::File factoryFolder = settings_paths::getApplicationSettingsFile().getParentDirectory();

    // Returns the sample files and fills snapshots with the states that carry a document; a state
    // without one adds to the return value alone.
    juce::Array<juce::File> collect (const juce::Array<juce::File>& programs,
                                     std::vector<SharedSamplePool::QuillonProgramSnapshot>& snapshots) const
    {
        return pool.collectQuillonProgramSamples (programs, snapshots, userResources, factoryRoot, {}, {});
    }
};
} // namespace

TEST (QuillonProgramReader, StatesOfThisPlugInComeOutOfTheSlotsInOrderWithTheirPathsResolved)
{
    ProgramFixture f;
    const auto kick = f.userResources.getChildFile ("Piano/Kick.wav");
    const auto snare = f.userResources.getChildFile ("Drums/Snare.wav");
    const auto hat = f.factoryRoot.getChildFile ("Shared/Hat.wav");
    const auto cello = f.factoryFolder.getChildFile ("Strings/Cello.wav");

    struct Case
    {
        const char* name;
        HostProgramState state;
        bool isSnapshot;
        juce::String documentText; // expected, when a snapshot
        juce::File sfzFile;
        juce::String errorText;
        juce::Array<juce::File> samples;
    };

    const juce::String storedText =
        "<region> sample=Drums/Snare.wav volume=-3\r\n<region> sample = factory://Shared/Hat.wav"
        " // hat\n";
    const juce::String rewritten = "<region> sample=" + snare.getFullPathName() +
                                   " volume=-3\n<region> sample = " + hat.getFullPathName() + " // hat\n";
    const juce::String absoluteText = "<region> sample=" + kick.getFullPathName();
    // Needed before the file exists, because the expected error texts quote it; the loop writes to
    // the same path.
    const auto program = f.home.getFolder().getChildFile ("Programs/P.qprog").getFullPathName();

    const Case cases[] = {
        { "a stored SFZ path below the user resources",
          { "Piano/Piano.sfz", "<region> sample=Kick.wav" },
          true,
          "<region> sample=Kick.wav",
          f.pianoFile,
          {},
          { kick } },
        { "wrapped by the host as a VST3 component",
          { f.pianoFile.getFullPathName(), "<region> sample=Kick.wav", false, "drums", true },
          true,
          "<region> sample=Kick.wav",
          f.pianoFile,
          {},
          { kick } },
        { "an SFZ path outside every root",
          { "../Outside.sfz", "<region> sample=Kick.wav" },
          true,
          "<region> sample=Kick.wav",
          {},
          "Could not resolve SFZ path in " + program + ": ../Outside.sfz",
          {} },
        { "a factory path inside the settings folder",
          { "quillon-factory://Strings/Strings.sfz", "<region> sample=Cello.wav" },
          true,
          "<region> sample=Cello.wav",
          f.factoryFolder.getChildFile ("Strings/Strings.sfz"),
          {},
          { cello } },
        { "a factory path leaving the settings folder",
          { "quillon-factory://../Other/Strings.sfz", "<region> sample=x.wav" },
          true,
          "<region> sample=x.wav",
          {},
          "Could not resolve SFZ path in " + program + ": quillon-factory://../Other/Strings.sfz",
          {} },
        { "stored sample paths rewritten", { {}, storedText, true }, true, rewritten, {}, {}, { snare, hat } },
        { "an absolute path is no stored sample path",
          { {}, absoluteText, true },
          true,
          absoluteText,
          {},
          "Invalid stored SFZ sample path: " + kick.getFullPathName(),
          {} },
        { "a file without a document adds samples only",
          { f.pianoFile.getFullPathName(), {} },
          false,
          {},
          {},
          {},
          { kick } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = f.home.writeText ("Programs/P.qprog", test::makeProgramText ({ makeStateBlock (c.state) }));
        std::vector<SharedSamplePool::QuillonProgramSnapshot> snapshots;
        const auto samples = f.collect ({ file }, snapshots);

        EXPECT_EQ (samples, c.samples);
        ASSERT_EQ (snapshots.size(), c.isSnapshot ? 1u : 0u);

        if (! c.isSnapshot)
            continue;

        EXPECT_EQ (snapshots[0].documentText, c.documentText);
        EXPECT_EQ (snapshots[0].sfzFile, c.sfzFile);
        EXPECT_EQ (snapshots[0].errorText, c.errorText);
        EXPECT_EQ (snapshots[0].playbackMode,
                   c.state.playbackMode == "drums" ? InstrumentPlaybackMode::drums : InstrumentPlaybackMode::tone);
    }
}

TEST (QuillonProgramReader, SlotsThatAreNotThisPlugInsOrNotReadableGiveNothing)
{
    ProgramFixture f;
    // The two states differ in key alone, so the text endings show which slot a snapshot came from
    // and that slot order is kept.
    const auto first = makeStateBlock ({ f.pianoFile.getFullPathName(), "<region> sample=Kick.wav key=1" });
    const auto second = makeStateBlock ({ f.pianoFile.getFullPathName(), "<region> sample=Kick.wav key=2" });

    auto programText = test::makeProgramText ({ first, test::otherPluginBlock(), second });
    // A slot whose state is not Base64, and one in the host's wrapper without a component.
    programText = programText.replace ("</PluginSlotsState>", "<Slot state=\\\"not base64!\\\"/></PluginSlotsState>");
    juce::XmlElement emptyWrapper ("VST3PluginState");
    juce::MemoryBlock wrapperBlock;
    PluginStateSerializer::wrapDocument (emptyWrapper, wrapperBlock);
    // The slot is spliced into text that is already JSON, so its quotes need a backslash to stay
    // inside the pluginState string.
    programText = programText.replace ("</PluginSlotsState>",
                                       "<Slot state=\\\"" +
                                           juce::Base64::toBase64 (wrapperBlock.getData(), wrapperBlock.getSize()) +
                                           "\\\"/></PluginSlotsState>");

    const auto program = f.home.writeText ("Programs/Two.qprog", programText);
    std::vector<SharedSamplePool::QuillonProgramSnapshot> snapshots;
    const auto samples = f.collect ({ program }, snapshots);

    // The foreign slot stands between the two states and the unreadable ones follow them; none may
    // end the reading or leave an empty snapshot.
    ASSERT_EQ (snapshots.size(), 2u);
    EXPECT_THAT (snapshots[0].documentText.toStdString(), ::testing::EndsWith ("key=1"));
    EXPECT_THAT (snapshots[1].documentText.toStdString(), ::testing::EndsWith ("key=2"));
    EXPECT_EQ (samples.size(), 1) << "a sample of both states once";

    // In turn: no JSON at all, a pluginState that is no string, XML without a PluginSlotsState
    // element, and XML that is not closed. Each gives an empty list.
    for (const auto& text : { juce::String ("not json"), juce::String ("{\"pluginState\": 3}"),
                              juce::String ("{\"pluginState\": \"<a><Other/></a>\"}"),
                              juce::String ("{\"pluginState\": \"<a><PluginSlotsState>\"}") })
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (QuillonProgramReader::readStates (text, program, {}).empty());
    }
}

TEST (QuillonProgramReader, AStateReadWithTheHostsRootsResolvesItsStoredPathsAndOneWithFullPathsReadsAsItStands)
{
    ProgramFixture f;
    const QuillonSamplePathRewriter::Roots roots{ f.userResources, f.factoryRoot, {}, {} };
    const auto kick = f.userResources.getChildFile ("Piano/Kick.wav").getFullPathName();

    struct Case
    {
        const char* name;
        HostProgramState state;
        juce::File sfzFile;
        juce::String documentText;
        juce::String refusedSfzPath;
        juce::String samplePathError;
    };

    // Rewriting is all or nothing: in the last row Piano/Kick.wav would resolve but ../Escape.wav
    // does not, so the text stays as it was and the error names the refused path. Without the
    // stored flag the text is left alone. A refused SFZ path leaves sfzFile empty and is kept in
    // refusedSfzPath.
    const Case cases[] = {
        { "full paths",
          { f.pianoFile.getFullPathName(), "<region> sample=" + kick },
          f.pianoFile,
          "<region> sample=" + kick,
          {},
          {} },
        { "sample paths the state does not call stored",
          { f.pianoFile.getFullPathName(), "<region> sample=Kick.wav" },
          f.pianoFile,
          "<region> sample=Kick.wav",
          {},
          {} },
        { "stored SFZ and sample paths",
          { "Piano/Piano.sfz", "<region> sample=Piano/Kick.wav\r\n", true },
          f.pianoFile,
          "<region> sample=" + kick + "\n",
          {},
          {} },
        { "an SFZ path outside every root",
          { "../Outside.sfz", "<region> sample=Kick.wav" },
          {},
          "<region> sample=Kick.wav",
          "../Outside.sfz",
          {} },
        { "a sample path outside every root",
          { "Piano/Piano.sfz", "<region> sample=Piano/Kick.wav\n<region> sample=../Escape.wav", true },
          f.pianoFile,
          "<region> sample=Piano/Kick.wav\n<region> sample=../Escape.wav",
          {},
          "Invalid stored SFZ sample path: ../Escape.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto block = makeStateBlock (c.state);
        const auto read = QuillonProgramReader::readResolvedState (block, roots);

        ASSERT_TRUE (read.snapshot.has_value());
        EXPECT_EQ (read.snapshot->sfzFile, c.sfzFile);
        EXPECT_EQ (read.snapshot->sfzDocumentText, c.documentText);
        EXPECT_EQ (read.snapshot->refusedSfzPath, c.refusedSfzPath);
        EXPECT_EQ (read.samplePathError, c.samplePathError);

        // With an absolute SFZ path and no stored sample paths the roots have nothing to resolve,
        // so the result must equal what the plain state reader gives. This applies to the first
        // two rows.
        if (! c.state.usesStoredSamplePaths && c.state.sfzPath.startsWith ("/"))
        {
            EXPECT_EQ (*read.snapshot, *PluginStateSerializer::readFromData (block.getData(), (int) block.getSize()));
        }

        // The host's program holding the same block yields the same text and file: one program, one key.
        std::vector<SharedSamplePool::QuillonProgramSnapshot> snapshots;
        f.collect ({ f.home.writeText ("Programs/P.qprog", test::makeProgramText ({ block })) }, snapshots);
        ASSERT_EQ (snapshots.size(), 1u);
        EXPECT_EQ (snapshots[0].documentText, read.snapshot->sfzDocumentText);
        EXPECT_EQ (snapshots[0].sfzFile, read.snapshot->sfzFile);
    }

    // The other plug-in's state has an sfzPath and an SfzDocument too, so those two are not enough
    // to recognise a state. An empty block gives no snapshot either.
    EXPECT_FALSE (QuillonProgramReader::readResolvedState (test::otherPluginBlock(), roots).snapshot.has_value());
    EXPECT_FALSE (QuillonProgramReader::readResolvedState ({}, roots).snapshot.has_value());
}

TEST (QuillonProgramReader, TheMemoryBlockEncodingIsRefusedWhenItDeclaresMoreThanItHolds)
{
    // 19 counts the characters without the closing null.
    juce::MemoryBlock original ("Velmora state bytes", 19);
    juce::MemoryBlock decoded;
    ASSERT_TRUE (QuillonProgramReader::decodeMemoryBlock (original.toBase64Encoding(), decoded));
    EXPECT_EQ (decoded, original);

    // The encoding is a byte count, a dot and characters of six bits each. The first text claims
    // 2,000,000,000 bytes, but its three characters hold 18 bits, so going by the count would
    // reserve memory for data that isn't there. The others have a negative count, no dot, no
    // count, a count that isn't a number and one beyond 32 bits.
    for (const char* text : { "2000000000.abc", "-5.abcd", "12", ".abcd", "x1.abcd", "99999999999.a" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (QuillonProgramReader::decodeMemoryBlock (text, decoded));
    }
}
} // namespace velmora::engine
