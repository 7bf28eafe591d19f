/*
 * Checks how PluginStateSerializer turns a Snapshot into a binary block and back, and what it
 * accepts from blocks it did not write. Round-trip tests go through write() and read(); the others
 * build XML by hand with stateXml() and binaryBlock(), so that missing, misspelt or out-of-range
 * input can be tried. Reading gives an empty optional when the bytes hold no state at all, while a
 * bad value inside a valid state falls back or is limited by itself. The path test needs its own
 * settings folder on disk, and the last tests cover the document calls and the end of the buffer.
 */
#include "engine/state/PluginStateSerializer.h"

#include "fx/FxParameterTables.h"
#include "fx/FxSlotDefaults.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestCaseName.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace velmora::engine
{
namespace
{
using Snapshot = PluginStateSerializer::Snapshot;

/** JUCE's binary XML block built by hand from its layout (the magic number and the text length, both
    32-bit little-endian, the text, a closing zero byte), so the reader is checked against the format
    rather than against our own writer. */
juce::MemoryBlock binaryBlock (const std::string& utf8, int lengthAdjustment = 0)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The length counts the UTF-8 bytes without the closing zero. The adjustment changes only the
    // number declared, never the text, which gives blocks whose header is wrong.
    out.writeInt ((int) utf8.size() + lengthAdjustment);
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::optional<Snapshot> read (const juce::MemoryBlock& block)
{
    return PluginStateSerializer::readFromData (block.getData(), (int) block.getSize());
}

std::optional<Snapshot> readXml (const juce::String& xmlText)
{
    return read (binaryBlock (xmlText.toStdString()));
}

juce::MemoryBlock write (const Snapshot& snapshot)
{
    juce::MemoryBlock block;
    PluginStateSerializer::writeToMemoryBlock (snapshot, block);
    return block;
}

/** The document text inside a written block, checked against the block layout on the way. */
juce::String writtenText (const Snapshot& snapshot)
{
    const auto block = write (snapshot);
    const auto* bytes = static_cast<const char*> (block.getData());
    // The layout adds 9 bytes around the text: 4 for the magic number, 4 for the length and 1 for
    // the closing zero.
    EXPECT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    return juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
}

// Both arguments go into the text as they are, so the caller must escape any characters that XML
// reserves.
juce::String stateXml (const juce::String& attributes, const juce::String& children)
{
    return "<VelmoraPluginState version=\"3\" " + attributes + ">" + children + "</VelmoraPluginState>";
}

// The parameters start from the effect's defaults, so a test sets just the ones it wants to see
// change.
fx::FxSlotState slot (fx::EffectType type, bool enabled, float amount)
{
    fx::FxSlotState s;
    s.type = type;
    s.enabled = enabled;
    s.amount = amount;
    s.params = fx::getDefaultParameterValues (type);
    return s;
}

/** The slot a "Slot" element with only an effect type gives: missing parameters read as 0, then limited
    to their rows. */
fx::FxSlotState bareSlot (fx::EffectType type)
{
    // Enabled and amount keep the values of a fresh FxSlotState. A parameter whose row starts
    // above 0 ends up at that minimum, which need not be its default, and those past the rows are
    // left alone.
    fx::FxSlotState s;
    s.type = type;
    const auto rows = fx::getParameterDefinitions (type);
    for (size_t i = 0; i < rows.size(); ++i)
        s.params[i] = std::clamp (0.0f, rows[i].minimum, rows[i].maximum);
    return s;
}

/** A settings folder of its own for the scope, where "quillon-factory://" paths resolve. */
struct SettingsHome
{
    // The order of these members matters: the variable is set from the folder's path, so the
    // folder must exist first. On the way out the variable's guard goes before the folder does.
    test::TempFolder home;
    test::ScopedEnvironment environment{ { "XDG_CONFIG_HOME", home.getFolder().getFullPathName() } };

    // The path below XDG_CONFIG_HOME where the serializer is expected to look, so paths made from
    // it can be compared with its results.
    juce::File settingsFolder() const { return home.getFolder().getChildFile ("Brevont Audio/Velmora"); }
};
} // namespace

TEST (PluginStateSerializer, DefaultSnapshotWritesTheRootAloneInJucesBinaryBlock)
{
    // The whole text is compared, which pins the order of the attributes too. An empty path is
    // still written as an attribute, while an FX state, group states or document text that aren't
    // there add no elements.
    const auto text = writtenText (Snapshot{});
    EXPECT_EQ (text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VelmoraPluginState version=\"3\" sfzPath=\"\" "
                     "playbackMode=\"tone\" outputTrimVolumeDb=\"0.0\" outputTrimPan=\"0.0\"/>");

    const auto back = read (write (Snapshot{}));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (*back, Snapshot{});
}

TEST (PluginStateSerializer, FullSnapshotRoundTripsWithTrimsNarrowedToFloat)
{
    Snapshot s;
    // The path and the document text hold characters that XML reserves, and the text adds line
    // ends, a tab and two-byte letters. They must come back unchanged.
    s.sfzFile = juce::File ("/Instruments/Grand Piano/Grand & \"Co\" <1>.sfz");
    s.sfzDocumentText = juce::CharPointer_UTF8 ("// Velmora: Drums\n<global> volume=-3\n\t<group> group_label=Kick "
                                                "<region> sample=kick.wav\n// \xc3\xa9t\xc3\xa9 & <done> \"q\"\n");
    s.playbackMode = InstrumentPlaybackMode::drums;
    // The trims are float values widened to double. A plain -7.3 has no exact float, so it would
    // not compare equal after being narrowed on the way through.
    s.outputTrimVolumeDb = (double) -7.3f;
    s.outputTrimPan = (double) 33.3f;

    fx::FxState fxState;
    fxState.slots[0] = slot (fx::EffectType::reverb, true, 0.37f);
    fxState.slots[0].params[1] = 4.2f;
    fxState.slots[3] = slot (fx::EffectType::delay, false, 1.0f);
    fxState.slots[5] = slot (fx::EffectType::eq, true, 0.0f);
    fxState.slots[5].params[24] = -11.5f;
    fxState.slots[11] = slot (fx::EffectType::amplifier, true, 0.5f);
    fxState.slots[11].params[0] = 3.0f;
    fxState.slots[2].params[20] = 1.0e30f; // past the table of "none": kept
    s.fxState = fxState;

    fx::FxState pads;
    // Group states keep only slots 4 to 7, so the test fills just those and can expect the whole
    // state back.
    pads.slots[4] = slot (fx::EffectType::chorus, true, 0.25f);
    pads.slots[7] = slot (fx::EffectType::compressor, false, 0.75f);
    s.groupFxStates["Pads"] = pads;
    // A group whose slots are all at their defaults must still come back as an entry under its
    // name.
    s.groupFxStates["__velmora_group_3"] = fx::FxState{};

    const auto back = read (write (s));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->sfzFile, s.sfzFile);
    EXPECT_EQ (back->sfzDocumentText, s.sfzDocumentText);
    EXPECT_EQ ((float) back->outputTrimVolumeDb, -7.3f);
    EXPECT_EQ ((float) back->outputTrimPan, 33.3f);
    EXPECT_EQ (*back, s);

    // JUCE's XML reader turns CR LF and a lone CR into LF, which the SFZ parser reads alike.
    s.sfzDocumentText = "<global> volume=-3\r\n<group>\r<region> sample=a.wav\r\n";
    EXPECT_EQ (read (write (s))->sfzDocumentText, "<global> volume=-3\n<group>\n<region> sample=a.wav\n");
}

TEST (PluginStateSerializer, GroupStatesKeepOnlyTheirGroupSlotsUnderTrimmedNames)
{
    Snapshot s;
    fx::FxState full;
    // All twelve slots are filled so that the ones a group doesn't keep would show up if they were
    // written.
    for (auto& each : full.slots)
        each = slot (fx::EffectType::phaser, true, 0.5f);
    s.groupFxStates["  Lead \t"] = full;
    s.groupFxStates[" "] = full;

    const auto text = writtenText (s);
    EXPECT_TRUE (text.contains ("<GroupFx name=\"Lead\">")) << text;
    EXPECT_FALSE (text.contains ("rack=\"1\"")) << "group slots carry no rack";

    const auto back = read (write (s));
    ASSERT_TRUE (back.has_value());
    ASSERT_EQ (back->groupFxStates.size(), 1u);
    const auto& lead = back->groupFxStates.at ("Lead");
    // Slots 4 to 7 come back as written. The four before and the four after them read as fresh
    // slots.
    for (int i = 0; i < fx::FxState::numSlots; ++i)
        EXPECT_EQ (lead.slots[(size_t) i], i >= 4 && i < 8 ? full.slots[(size_t) i] : fx::FxSlotState{}) << i;

    // Only a blank name: the element is still written, and reads back as no group.
    Snapshot blankOnly;
    blankOnly.groupFxStates[""] = full;
    EXPECT_TRUE (writtenText (blankOnly).contains ("<GroupFxStates/>"));
    EXPECT_TRUE (read (write (blankOnly))->groupFxStates.empty());
}

TEST (PluginStateSerializer, EmptyFxStateMeansTwelveDefaultSlotsAndAMissingOneMeansNone)
{
    // The optional tells the two cases apart: an FX element without slots still means a state,
    // with each slot at its default and enabled, while no such element means no state. The
    // lower-case tag is accepted as well.
    const auto withEmpty = readXml (stateXml ("", "<fxstate/>"));
    ASSERT_TRUE (withEmpty.has_value());
    ASSERT_TRUE (withEmpty->fxState.has_value());
    EXPECT_EQ (*withEmpty->fxState, fx::FxState{});
    EXPECT_TRUE (withEmpty->fxState->slots[6].enabled);

    const auto without = readXml (stateXml ("", "<Other/>"));
    ASSERT_TRUE (without.has_value());
    EXPECT_FALSE (without->fxState.has_value());
    EXPECT_TRUE (without->groupFxStates.empty());
    EXPECT_TRUE (without->sfzDocumentText.isEmpty());
}

TEST (PluginStateSerializer, SlotsAreReadByPositionAndTheirValuesLimited)
{
    const auto reverb = fx::getParameterDefinitions (fx::EffectType::reverb);

    struct Case
    {
        const char* name;
        const char* slotXml;
        // The position is rack * 4 + index, with racks 0 to 2 and indices 0 to 3: rack 2 with
        // index 3 is slot 11.
        int position; // -1: no slot changes
        // Stays empty when the position is -1. The loop checks the position first, since calling
        // an empty std::function throws.
        std::function<void (fx::FxSlotState&)> expect;
    };
    // Integers are read like atoi: blanks and a sign may lead, and reading stops at the first
    // character that doesn't fit. " +1x" is 1, "2abc" is 2 and "  3.9" is 3, which puts effect 3
    // in slot 1 * 4 + 2 = 6. Effects beyond the ends are limited to 0 and 7, but a rack or index
    // out of range drops the slot.
    const Case cases[] = {
        { "rack 3 is out of range", R"(<Slot rack="3" index="0" effect="1"/>)", -1, {} },
        { "rack -1 is out of range", R"(<Slot rack="-1" index="0" effect="1"/>)", -1, {} },
        { "no rack", R"(<Slot index="0" effect="1"/>)", -1, {} },
        { "no index", R"(<Slot rack="0" effect="1"/>)", -1, {} },
        { "index 4", R"(<Slot rack="0" index="4" effect="1"/>)", -1, {} },
        { "index -1", R"(<Slot rack="2" index="-1" effect="1"/>)", -1, {} },
        { "effect 9 reads as 7", R"(<sLOT rack="2" index="3" effect="9"/>)", 11,
          [] (auto& s) { s = bareSlot (fx::EffectType::amplifier); } },
        { "effect -2 reads as 0", R"(<Slot rack="1" index="0" effect="-2"/>)", 4, [] (auto&) {} },
        { "atoi integers", R"(<Slot rack=" +1x" index="2abc" effect="  3.9"/>)", 6,
          [] (auto& s) { s = bareSlot (fx::EffectType::eq); } },
        { "long digit runs saturate", R"(<Slot rack="0" index="0" effect="99999999999999999999"/>)", 0,
          [] (auto& s) { s = bareSlot (fx::EffectType::amplifier); } },
        { "amount 1.5 reads as 1", R"(<Slot rack="0" index="1" amount="1.5"/>)", 1, [] (auto& s) { s.amount = 1.0f; } },
        { "negative and NaN amounts read as 0",
          R"(<Slot rack="0" index="1" amount="-3"/><Slot rack="0" index="2" amount="nan"/>)", 1, [] (auto&) {} },
        { "disabled, other spellings", R"(<Slot rack="0" index="2" enabled="0"/>)", 2,
          [] (auto& s) { s.enabled = false; } },
        { "parameters limited to their rows, non-finite ones default",
          R"(<Slot rack="0" index="0" effect="1" p0="9000" p1="-5" p2="nan" p3="inf" p4="0.25" p7="1e39" p8="nan"/>)",
          0,
          [&] (auto& s)
          {
              // The bare slot covers p5 and p6, which the XML leaves out. NaN and infinity give
              // the row's default, while 9000 and -5 are limited to the row's ends. 1e39 is too
              // large for a float and has no row here, so it becomes 0.
              s = bareSlot (fx::EffectType::reverb);
              s.params[0] = reverb[0].maximum;
              s.params[1] = reverb[1].minimum;
              s.params[2] = reverb[2].defaultValue;
              s.params[3] = reverb[3].defaultValue;
              s.params[4] = 0.25f;
              s.params[7] = 0.0f; // past the table: only made finite
              s.params[8] = 0.0f;
          } },
        { "a later slot for the same position wins",
          R"(<Slot rack="2" index="0" effect="2"/><Slot rack="2" index="0" effect="5"/>)", 8,
          [] (auto& s) { s = bareSlot (fx::EffectType::chorus); } },
        { "a slot is filled whole, not merged",
          R"(<Slot rack="2" index="1" effect="6" amount="0.5"/><Slot rack="2" index="1"/>)", 9, [] (auto&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The extra element would fill slot 3 if it were taken for a slot. It goes into each case,
        // so each one also shows that other tags are skipped.
        const auto back = readXml (stateXml ("", juce::String ("<FxState>") + c.slotXml +
                                                     "<Other rack=\"0\" index=\"3\" effect=\"4\"/></FxState>"));
        ASSERT_TRUE (back.has_value() && back->fxState.has_value());

        fx::FxState expected;
        if (c.position >= 0)
            c.expect (expected.slots[(size_t) c.position]);

        // Comparing the whole state also catches a value that lands in the wrong slot.
        EXPECT_EQ (*back->fxState, expected);
    }
}

TEST (PluginStateSerializer, GroupFxNamesAreTrimmedAndTheLaterOfOneNameWins)
{
    // " Pads" and "Pads  " trim to the same name, and the second replaces the first whole, so the
    // reverb and delay slots vanish. Index 1 is slot 4 + 1 = 5; index 7 and the slot without an
    // index are skipped. The blank name and the element with another tag give no group.
    const auto back = readXml (stateXml ("", R"(<GroupFxStates>
        <GroupFx name=" Pads"><Slot index="0" effect="1"/><Slot index="3" effect="2" rack="0"/></GroupFx>
        <GroupFx name="Pads  "><Slot index="1" effect="4" amount="0.5"/><Slot index="7" effect="3"/><Slot effect="3"/></GroupFx>
        <GroupFx name="   "><Slot index="0" effect="1"/></GroupFx>
        <GROUPFX name="Bass"/>
        <Other name="Keys"/>
      </GroupFxStates>)"));
    ASSERT_TRUE (back.has_value());

    fx::FxState pads;
    pads.slots[5] = bareSlot (fx::EffectType::phaser);
    pads.slots[5].amount = 0.5f;

    ASSERT_EQ (back->groupFxStates.size(), 2u);
    EXPECT_EQ (back->groupFxStates.at ("Pads"), pads);
    EXPECT_EQ (back->groupFxStates.at ("Bass"), fx::FxState{});
}

TEST (PluginStateSerializer, RootAttributesFallBackAndThePanIsLimited)
{
    struct Case
    {
        const char* attributes;
        InstrumentPlaybackMode mode;
        double volumeDb;
        double pan;
    };
    // The mode ignores case but must otherwise match exactly: "drum" and " drums" read as tone.
    // The pan is limited to -100 and 100, so 250 becomes 100, while the volume is not limited and
    // -120.5 stays. NaN and infinity read as 0. Text after a number is ignored, so " +1.5e1xyz" is
    // 15. An unknown version doesn't stop the read.
    const Case cases[] = {
        { "", InstrumentPlaybackMode::tone, 0.0, 0.0 },
        { R"(playbackMode="DRUMS" outputTrimVolumeDb="12" outputTrimPan="250")", InstrumentPlaybackMode::drums, 12.0,
          100.0 },
        { R"(playbackMode="drum" outputTrimVolumeDb="-120.5" outputTrimPan="-101")", InstrumentPlaybackMode::tone,
          -120.5, -100.0 },
        { R"(playbackMode=" drums" outputTrimVolumeDb="nan" outputTrimPan="inf")", InstrumentPlaybackMode::tone, 0.0,
          0.0 },
        { R"(PlaybackMode="drums" version="99" outputTrimPan="-12.25")", InstrumentPlaybackMode::tone, 0.0, -12.25 },
        // Exponents too long to read (JUCE's own reading overflows on them) read as no number.
        { R"(outputTrimVolumeDb="-6e12345678901" outputTrimPan="12.3E5678901234567")", InstrumentPlaybackMode::tone,
          0.0, 0.0 },
        { R"(outputTrimVolumeDb=" +1.5e1xyz" outputTrimPan="  -2.5E+1")", InstrumentPlaybackMode::tone, 15.0, -25.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const auto back = readXml (stateXml (c.attributes, ""));
        ASSERT_TRUE (back.has_value());
        EXPECT_EQ (back->playbackMode, c.mode);
        // Exact comparison works because each expected value, such as -120.5 or -12.25, has an
        // exact binary form.
        EXPECT_EQ (back->outputTrimVolumeDb, c.volumeDb);
        EXPECT_EQ (back->outputTrimPan, c.pan);
    }
}

TEST (PluginStateSerializer, DocumentTextIsTheFirstDocumentElementsWholeText)
{
    // The tag matches without regard to case. The text of the nested element is joined in its
    // place, with its blanks kept, and the second document element is ignored.
    const auto back = readXml (stateXml ("", "<sfzdocument>&lt;region&gt; <b>sample=a.wav</b> key=60</sfzdocument>"
                                             "<SfzDocument>second</SfzDocument>"));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->sfzDocumentText, "<region> sample=a.wav key=60");
}

TEST (PluginStateSerializer, PathsResolveOnlyToAbsoluteFilesAndFactoryFilesInsideTheSettingsFolder)
{
    // This must come before anything resolves a path, because the settings folder is found through
    // the variable it sets.
    const SettingsHome f;
    const auto folder = f.settingsFolder();
    // Creating the Piano folder also creates the settings folder above it, which has to exist
    // before links can be put in it.
    ASSERT_TRUE (folder.getChildFile ("Factory/Piano").createDirectory());
    const test::TempFolder outside;
    // The call is made on the target, and its argument is the link to create. Escape leads out of
    // the settings folder; Inner leads to another folder within it.
    ASSERT_TRUE (outside.getFolder().createSymbolicLink (folder.getChildFile ("Escape"), true));
    ASSERT_TRUE (folder.getChildFile ("Factory").createSymbolicLink (folder.getChildFile ("Inner"), true));

    struct Case
    {
        juce::String stored;
        juce::File file; // expected sfzFile
        // Refused means a factory path that doesn't end inside the settings folder. The stored
        // text is then kept in refusedSfzPath. Other paths that can't be used give no file and no
        // refusal.
        bool isRefused;
    };
    // Factory paths are judged after ".." and links are resolved, so Inner gives the real path
    // under Factory and Escape is refused. The Velmora2 case climbs to a sibling folder whose path
    // starts with the same characters as the settings folder, so comparing the start of the text
    // alone would accept it. None of the .sfz files is created here, so a path need not exist to
    // be resolved.
    const Case cases[] = {
        { "quillon-factory://Factory/Piano/Grand.sfz", folder.getChildFile ("Factory/Piano/Grand.sfz"), false },
        { "QUILLON-Factory://Factory/Piano/Grand.sfz", folder.getChildFile ("Factory/Piano/Grand.sfz"), false },
        { "quillon-factory://Inner/Piano/Grand.sfz", folder.getChildFile ("Factory/Piano/Grand.sfz"), false },
        { "quillon-factory://../../../etc/passwd", {}, true },
        { "quillon-factory://Factory/../../Velmora2/x.sfz", {}, true },
        { "quillon-factory:///etc/passwd", {}, true },
        { "quillon-factory://Escape/x.sfz", {}, true },
        { "quillon-factory://", {}, true },
        { "/Instruments/Piano.sfz", juce::File ("/Instruments/Piano.sfz"), false },
        { "/Instruments/../Other/Piano.sfz", juce::File ("/Instruments/../Other/Piano.sfz"), false },
        { "~/Piano.sfz", juce::File ("~/Piano.sfz"), false },
        // JUCE would leave these relative (a relative file's parents never end): no file, or a name inside.
        { "~nosuchuser-with-a-long-name/Piano.sfz", {}, false },
        { "quillon-factory://~nosuchuser-with-a-name-longer-than-the-settings-folder-path/x.sfz",
          juce::File (folder.getFullPathName() + "/~nosuchuser-with-a-name-longer-than-the-settings-folder-path/x.sfz"),
          false },
        { "Instruments/Piano.sfz", {}, false },
        { "factory://Piano.sfz", {}, false },
        { "", {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        const auto back = readXml (stateXml ("sfzPath=\"" + c.stored + "\"", ""));
        ASSERT_TRUE (back.has_value());
        // The file and the refusal are checked together, so a refused path must also leave the
        // file empty.
        EXPECT_EQ (back->sfzFile, c.file);
        EXPECT_EQ (back->refusedSfzPath, c.isRefused ? c.stored : juce::String());
    }
}

TEST (PluginStateSerializer, BytesThatHoldNoStateGiveNothing)
{
    const auto valid = binaryBlock (stateXml ("sfzPath=\"/a.sfz\"", "<FxState/>").toStdString());

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    // In the zero length case the adjustment cancels the real length, so the header declares 0 in
    // front of a full text. The other root is one letter longer, which shows that the name is
    // compared whole. The doctype case is refused although its root element is the right one.
    std::vector<Case> cases = {
        { "empty", {} },
        { "header only", juce::MemoryBlock (valid.getData(), 8) },
        { "plain XML without the block", juce::MemoryBlock ("<VelmoraPluginState/>", 21) },
        { "zero length", binaryBlock (stateXml ("", "").toStdString(), -(int) stateXml ("", "").getNumBytesAsUTF8()) },
        { "another root", binaryBlock ("<VelmoraPluginStates version=\"3\"/>") },
        { "not XML", binaryBlock ("VelmoraPluginState version=3") },
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "doctype", binaryBlock ("<!DOCTYPE x [<!ENTITY a \"b\">]><VelmoraPluginState/>") },
        { "bad UTF-8", binaryBlock ("<VelmoraPluginState sfzPath=\"\xff\xfe\"/>") },
    };
    auto wrongMagic = valid;
    // Flipping one bit of the first byte is enough, as the whole magic number has to match.
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    cases.push_back ({ "wrong magic", wrongMagic });
    auto hugeLength = valid;
    // Byte 6 is the third byte of the little-endian length, so 0x7f there declares over 8 million
    // bytes, far more than the block holds.
    static_cast<unsigned char*> (hugeLength.getData())[6] = 0x7f;
    cases.push_back ({ "length past the data, text complete", hugeLength });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto back = read (c.block);
        // The one case that must give a state is picked by the start of its name, so renaming it
        // changes what is expected.
        if (juce::String (c.name).startsWith ("length past"))
            EXPECT_TRUE (back.has_value()) << "the text is read up to the end of the data, as JUCE does";
        else
            EXPECT_FALSE (back.has_value());
    }
    // A null pointer and a negative size both read as no data, whatever the other argument says.
    EXPECT_FALSE (PluginStateSerializer::readFromData (nullptr, 100).has_value());
    EXPECT_FALSE (PluginStateSerializer::readFromData (valid.getData(), -5).has_value());
}

TEST (PluginStateSerializer, RootTagAndElementNamesIgnoreCaseButAttributeNamesDoNot)
{
    // Each attribute appears in two spellings, which XML treats as different names. Only the
    // expected spelling counts: rack 0 with index 2 and effect 4. Reading the capital ones instead
    // would give effect 3 in slot 1 and the path /x.sfz.
    const auto back = readXml (R"(<velmorapluginstate SFZPATH="/x.sfz" sfzPath="/y.sfz">
        <FXSTATE><SLOT RACK="0" rack="0" INDEX="1" index="2" EFFECT="3" effect="4"/></FXSTATE></velmorapluginstate>)");
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->sfzFile, juce::File ("/y.sfz"));
    ASSERT_TRUE (back->fxState.has_value());
    EXPECT_EQ (back->fxState->slots[2].type, fx::EffectType::phaser);
}

TEST (PluginStateSerializer, UnwrapAndWrapKeepADocumentForReadersThatEditIt)
{
    Snapshot s;
    s.sfzFile = juce::File ("/Library/Strings.sfz");
    s.sfzDocumentText = "<region> sample=violin.wav";
    const auto block = write (s);

    auto root = PluginStateSerializer::unwrapDocument (block.getData(), (int) block.getSize());
    // The result is null when the bytes hold no plugin state, as the foreign block below shows, so
    // it has to be checked before it is used.
    ASSERT_NE (root, nullptr);
    root->setAttribute ("sfzPath", "/Moved/Strings.sfz");

    juce::MemoryBlock rewrapped;
    PluginStateSerializer::wrapDocument (*root, rewrapped);
    const auto back = read (rewrapped);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->sfzFile, juce::File ("/Moved/Strings.sfz"));
    // Only the path attribute was edited. The document text must pass through unwrapping and
    // wrapping untouched.
    EXPECT_EQ (back->sfzDocumentText, s.sfzDocumentText);

    const auto foreign = binaryBlock ("<OtherState/>");
    EXPECT_EQ (PluginStateSerializer::unwrapDocument (foreign.getData(), (int) foreign.getSize()), nullptr);

    // JUCE's single-line writer wrote a null line end for an element that follows text and has
    // children (a crash): text beside elements is left out, the document's own text kept.
    const auto mixed = binaryBlock ("<VelmoraPluginState sfzPath=\"/a.sfz\">stray<FxState><Slot index=\"0\"/></FxState>"
                                    "tail<SfzDocument>&lt;region&gt;</SfzDocument></VelmoraPluginState>");
    const auto mixedRoot = PluginStateSerializer::unwrapDocument (mixed.getData(), (int) mixed.getSize());
    ASSERT_NE (mixedRoot, nullptr);
    // rewrapped still holds the block from before. The check below passes only if wrapDocument
    // replaces its contents instead of adding to them.
    PluginStateSerializer::wrapDocument (*mixedRoot, rewrapped);
    const auto unmixed = PluginStateSerializer::unwrapDocument (rewrapped.getData(), (int) rewrapped.getSize());
    ASSERT_NE (unmixed, nullptr);
    // The single-line format without a header leaves no layout in the text, so the stray text
    // would be the one difference if it were still there.
    EXPECT_EQ (unmixed->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<VelmoraPluginState sfzPath=\"/a.sfz\"><FxState><Slot index=\"0\"/></FxState>"
               "<SfzDocument>&lt;region&gt;</SfzDocument></VelmoraPluginState>");
}

TEST (PluginStateSerializer, TextWithMultiByteCharactersIsReadUpToItsLastByteOnly)
{
    // A host may hand over the block without its closing zero byte. The text here holds two-byte
    // characters, so its character count is below its byte count: reading stops at the last byte.
    const std::string text = "<VelmoraPluginState version=\"3\" sfzPath=\"/Kl\xc3\xa4nge/\xc3\xa9t\xc3\xa9.sfz\"/>";
    auto block = binaryBlock (text);
    block.setSize (block.getSize() - 1); // without the zero byte
    // The copy ends right at the last byte of the text, with no zero after it. Reading further
    // would leave the vector's elements, which memory checking tools can report.
    const std::vector<char> exact (static_cast<const char*> (block.getData()),
                                   static_cast<const char*> (block.getData()) + block.getSize());

    const auto back = PluginStateSerializer::readFromData (exact.data(), (int) exact.size());

    ASSERT_TRUE (back.has_value());
    // The path must be complete: counting characters instead of bytes would cut three bytes off
    // the end and break the XML.
    EXPECT_EQ (back->sfzFile.getFullPathName(), juce::String::fromUTF8 ("/Kl\xc3\xa4nge/\xc3\xa9t\xc3\xa9.sfz"));
}

} // namespace velmora::engine
