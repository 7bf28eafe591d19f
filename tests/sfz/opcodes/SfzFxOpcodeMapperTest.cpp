/*
 * Checks how the effect racks of an FxState are stored as opcodes and read back. The write tests
 * compare whole blocks, covering rack naming, number formatting and the replacement of older
 * opcodes; the read table runs readRack over a state of odd values to see what a block sets,
 * resets or leaves alone. Further tests cover the map of group racks, keyed by group ordinal for
 * tone instruments and by note for drums. The last test sends random states through the writers,
 * the text form and the parser, and compares them within the precision the opcodes keep.
 */
#include "sfz/opcodes/SfzFxOpcodeMapper.h"

#include "fx/FxParameterTables.h"
#include "fx/FxSlotDefaults.h"
#include "sfz/document/SfzWriter.h"
#include "tests/support/InstrumentStructureBuilders.h"
#include "tests/support/SfzBlockFixture.h"
#include "tests/support/SfzDocumentChecks.h"
#include "tests/support/SfzTextFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace velmora::sfz
{
namespace
{
using fx::EffectType;
using fx::RackType;

// All racks share one array in FxState, so rack and slot are first turned into a single position.
// The slot index counts from 0, and the reference returned lets a test change the state in place.
fx::FxSlotState& slotOf (fx::FxState& state, RackType rack, int slotIndex)
{
    return state.slots[static_cast<std::size_t> (fx::FxState::slotIndex (rack, slotIndex))];
}

// The same lookup for states that must not change, such as the copy taken before a read.
const fx::FxSlotState& slotOf (const fx::FxState& state, RackType rack, int slotIndex)
{
    return state.slots[static_cast<std::size_t> (fx::FxState::slotIndex (rack, slotIndex))];
}

// The amount is a fraction, so 0.5 is written as 50 percent. Parameters start from the defaults of
// the type, and a test overrides only the ones it is about.
fx::FxSlotState makeSlot (EffectType type, bool enabled, float amount)
{
    fx::FxSlotState slot;
    slot.type = type;
    slot.enabled = enabled;
    slot.amount = amount;
    slot.params = fx::getDefaultParameterValues (type);
    return slot;
}

// Slots count from 0 in code and from 1 in opcode names, so send slot 0 is fx1 and group slot 3 is
// fx4. A rack value outside the three known ones gives an empty name.
TEST (SfzFxOpcodeMapper, GetFxOpcodeNamesRackAndSlot)
{
    EXPECT_EQ (getFxOpcode (RackType::send, 0), "brevont_send_fx1");
    EXPECT_EQ (getFxOpcode (RackType::group, 3), "brevont_group_fx4");
    EXPECT_EQ (getFxOpcode (RackType::master, 0), "brevont_master_fx1");
    EXPECT_EQ (getFxOpcode (static_cast<RackType> (3), 0), "");
}

TEST (SfzFxOpcodeMapper, WritesSendSlotWithAmountAndParametersInTableOrder)
{
    auto document = test::parseSfzText ("<global>\nvolume=-3\n");
    fx::FxState state;
    slotOf (state, RackType::send, 0) = makeSlot (EffectType::reverb, true, 0.5f);

    // Only slot 1 is filled, and the three empty send slots write nothing. The amount has two
    // decimals and the parameters have four. The slot is enabled, yet no switch appears, because
    // send slots store an amount instead.
    writeRack (document.blocks[0], RackType::send, state);
    EXPECT_EQ (test::describeOpcodes (document.blocks[0]), "volume=-3\n"
                                                           "brevont_send_fx1=reverb\n"
                                                           "brevont_send_fx1_amount=50.00\n"
                                                           "brevont_send_fx1_late_pre=50.0000\n"
                                                           "brevont_send_fx1_time=3.3000\n"
                                                           "brevont_send_fx1_damp=0.3500\n"
                                                           "brevont_send_fx1_diff=0.7000\n"
                                                           "brevont_send_fx1_mod=0.3000\n"
                                                           "brevont_send_fx1_mix=100.0000\n");
}

TEST (SfzFxOpcodeMapper, RewritingRacksReplacesWhatTheSlotsHeldBefore)
{
    // Send 1 changes from delay to chorus (losing the delay's opcodes and a stray switch), master 1 gains a
    // switched-off compressor, and master 2 is emptied.
    auto document = test::parseSfzText (R"(<global>
brevont_send_fx1=delay
brevont_send_fx1_feedback=50
brevont_send_fx1_enabled=1
volume=-3
brevont_master_fx2=eq
brevont_master_fx2_amount=10
brevont_master_fx2_eq1_on=1
)");

    fx::FxState state;
    // This slot keeps its type opcode in front of volume, since that opcode is changed in place;
    // the opcodes that follow it are new and go to the end.
    slotOf (state, RackType::send, 0) = makeSlot (EffectType::chorus, true, 0.25f);
    // The first chorus parameter is the rate, so 1.25 appears as rate=1.2500 while the others keep
    // their defaults.
    slotOf (state, RackType::send, 0).params[0] = 1.25f;
    slotOf (state, RackType::master, 0) = makeSlot (EffectType::compressor, false, 0.0f);

    auto& block = document.blocks[0];
    // The group rack is empty and leaves no trace here: writeRack writes no none markers, unlike
    // writeGroupFxState in the next test.
    for (auto rack : { RackType::send, RackType::group, RackType::master })
        writeRack (block, rack, state);

    // The master slot has a switch but no amount, the reverse of the send slot. Nothing is left of
    // master 2, not even its parameters.
    EXPECT_EQ (test::describeOpcodes (block), "brevont_send_fx1=chorus\n"
                                              "volume=-3\n"
                                              "brevont_send_fx1_amount=25.00\n"
                                              "brevont_send_fx1_rate=1.2500\n"
                                              "brevont_send_fx1_depth=2.5000\n"
                                              "brevont_send_fx1_delay=5.0000\n"
                                              "brevont_send_fx1_phase=90.0000\n"
                                              "brevont_send_fx1_warmth=3.0000\n"
                                              "brevont_send_fx1_mix=50.0000\n"
                                              "brevont_master_fx1=compressor\n"
                                              "brevont_master_fx1_enabled=0\n"
                                              "brevont_master_fx1_threshold=-20.0000\n"
                                              "brevont_master_fx1_ratio=3.0000\n"
                                              "brevont_master_fx1_attack=2.0000\n"
                                              "brevont_master_fx1_release=200.0000\n"
                                              "brevont_master_fx1_makeup=0.0000\n"
                                              "brevont_master_fx1_mix=100.0000\n");
    // The rewrite removed, changed and appended opcodes, so the document's index is checked
    // against them as well; an empty text means that no break was found.
    EXPECT_EQ (test::findIndexInvariantBreak (document), "");
}

// Filled slots are written first, and the none markers for the empty ones follow, hence fx2, fx3,
// fx1, fx4. The markers matter when reading: a group whose only rack opcode says none still counts
// as having a rack, as the tone group test shows.
TEST (SfzFxOpcodeMapper, GroupRackMarksEmptySlotsAsNone)
{
    auto document = test::parseSfzText ("<group>\nbrevont_group_fx1=reverb\nbrevont_group_fx1_mix=20\n");
    fx::FxState state;
    slotOf (state, RackType::group, 1) = makeSlot (EffectType::phaser, true, 0.0f);
    // 12 is no known effect. Such a slot is not treated as empty: it takes the name none but still
    // writes its switch, and it has no parameters to write.
    slotOf (state, RackType::group, 2) = makeSlot (static_cast<EffectType> (12), false, 0.0f);

    SfzFxOpcodeMapper::writeGroupFxState (document.blocks[0], state);
    EXPECT_EQ (test::describeOpcodes (document.blocks[0]), "brevont_group_fx2=phaser\n"
                                                           "brevont_group_fx2_enabled=1\n"
                                                           "brevont_group_fx2_rate=1.5000\n"
                                                           "brevont_group_fx2_depth=0.5000\n"
                                                           "brevont_group_fx2_low=150.0000\n"
                                                           "brevont_group_fx2_high=3600.0000\n"
                                                           "brevont_group_fx2_feedback=0.2000\n"
                                                           "brevont_group_fx2_width=0.1000\n"
                                                           "brevont_group_fx3=none\n"
                                                           "brevont_group_fx3_enabled=0\n"
                                                           "brevont_group_fx1=none\n"
                                                           "brevont_group_fx4=none\n");
    EXPECT_EQ (test::findIndexInvariantBreak (document), "");
}

TEST (SfzFxOpcodeMapper, NumbersKeepTheirDecimalsAndRoundTiesToEven)
{
    fx::FxState state;
    auto& eq = slotOf (state, RackType::send, 0);
    // 0.03125 is 3.125 percent, an exact tie at two decimals, and goes to the even digit as 3.12.
    eq = makeSlot (EffectType::eq, true, 0.03125f);
    eq.params[0] = 0.03125f; // exact binary ties at four decimals
    // A tie between 0.0937 and 0.0938, which goes up because 8 is even, whereas 0.03125 goes down
    // to 0.0312.
    eq.params[1] = 0.09375f;
    eq.params[2] = -0.03125f;
    // The writer does not clamp parameters to their ranges. 1.0e30 has no exact float, so the
    // digits expected below are those of the nearest one.
    eq.params[3] = 1.0e30f;   // printed whole, not cut at a buffer's end
    // Each eq band takes four parameters, on, freq, gain and q, so index 4 is the on value of band
    // 2.
    eq.params[4] = -0.00001f; // rounds to a negative zero, as JUCE prints it
    // 9.375 percent is the tie that rounds up, to 9.38.
    slotOf (state, RackType::send, 1) = makeSlot (EffectType::reverb, true, 0.09375f);
    // The amount, unlike the parameters, is limited on writing: 1.7 would be 170 percent and is
    // written as 100.00.
    slotOf (state, RackType::send, 2) = makeSlot (EffectType::reverb, true, 1.7f);

    SfzBlock block;
    writeRack (block, RackType::send, state);

    EXPECT_EQ (block.getLastOpcodeValue ("brevont_send_fx1_amount"), "3.12");
    EXPECT_EQ (block.getLastOpcodeValue ("brevont_send_fx2_amount"), "9.38");
    EXPECT_EQ (block.getLastOpcodeValue ("brevont_send_fx3_amount"), "100.00");
    EXPECT_EQ (block.getLastOpcodeValue ("brevont_send_fx1_eq1_on"), "0.0312");
    EXPECT_EQ (block.getLastOpcodeValue ("brevont_send_fx1_eq1_freq"), "0.0938");
    EXPECT_EQ (block.getLastOpcodeValue ("brevont_send_fx1_eq1_gain"), "-0.0312");
    EXPECT_EQ (block.getLastOpcodeValue ("brevont_send_fx1_eq1_q"), "1000000015047466219876688855040.0000");
    EXPECT_EQ (block.getLastOpcodeValue ("brevont_send_fx1_eq2_on"), "-0.0000");
    EXPECT_EQ (block.getLastOpcodeValue ("brevont_send_fx1_output"), "0.0000");
}

// The rack and slotIndex name the slot the opcodes are about; type, enabled and amount are what
// that slot must hold after the read.
struct ReadCase
{
    const char* name;
    const char* opcodes; // the block's opcodes, one "name=value" a line
    RackType rack;
    int slotIndex;
    EffectType type;
    bool enabled;
    float amount;
    std::vector<std::pair<int, float>> parameters; // values that differ from the type's defaults
};

// Every slot starts as a delay, switched off, amount 0.3 and parameters far off its defaults, so the
// tests see which fields a block sets and which it leaves alone.
fx::FxState makeReadStartState()
{
    fx::FxState state;
    for (auto& slot : state.slots)
    {
        slot.type = EffectType::delay;
        slot.enabled = false;
        slot.amount = 0.3f;
        // Any -7 left in the rack that was read means its parameters were not reset, and a missing
        // -7 in another rack means the read went too far.
        slot.params.fill (-7.0f);
    }
    return state;
}

// A missing type keeps the slot's type, while an unknown name becomes none. Only send slots read
// an amount and only insert slots a switch. Parameters always restart from the defaults of the
// resulting type, then take the opcodes' values clamped to their ranges, so a delay time of 1e30
// becomes 4000 and abc, read as 0, becomes 1.
TEST (SfzFxOpcodeMapper, ReadRackTable)
{
    // A switch is on when its leading whole number is not 0: 1.5 and -1 are on, while yes and 0x1
    // both read as 0. Eq indices follow from four parameters a band: eq3_gain is 2 * 4 + 2 = 10,
    // and eq6_q is 5 * 4 + 3 = 23.
    const ReadCase cases[]{
        { "name read ignoring case",
          "brevont_send_fx2=Reverb",
          RackType::send,
          1,
          EffectType::reverb,
          false,
          0.3f,
          {} },
        { "none clears parameters to 0",
          "brevont_send_fx2=none",
          RackType::send,
          1,
          EffectType::none,
          false,
          0.3f,
          {} },
        { "unknown name reads as none",
          "brevont_send_fx2=plate",
          RackType::send,
          1,
          EffectType::none,
          false,
          0.3f,
          {} },
        { "missing type keeps the type, parameters restart from defaults",
          "brevont_send_fx1_time=250",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.3f,
          { { 0, 250.0f } } },
        { "amount above 100 percent",
          "brevont_send_fx1=delay\nbrevont_send_fx1_amount=250",
          RackType::send,
          0,
          EffectType::delay,
          false,
          1.0f,
          {} },
        { "negative amount", "brevont_send_fx1_amount=-5", RackType::send, 0, EffectType::delay, false, 0.0f, {} },
        { "amount in percent",
          "brevont_send_fx1_amount=37.5",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.375f,
          {} },
        { "infinite amount keeps the amount",
          "brevont_send_fx1_amount=inf",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.3f,
          {} },
        { "NaN amount keeps the amount",
          "brevont_send_fx1_amount=nan",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.3f,
          {} },
        { "a send slot has no switch",
          "brevont_send_fx1_enabled=1",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.3f,
          {} },
        { "an insert slot has no amount",
          "brevont_master_fx1_amount=90",
          RackType::master,
          0,
          EffectType::delay,
          false,
          0.3f,
          {} },
        { "switch yes reads as off",
          "brevont_group_fx1_enabled=yes",
          RackType::group,
          0,
          EffectType::delay,
          false,
          0.3f,
          {} },
        { "switch 2 reads as on",
          "brevont_group_fx1_enabled=2",
          RackType::group,
          0,
          EffectType::delay,
          true,
          0.3f,
          {} },
        { "switch -1 reads as on",
          "brevont_group_fx1_enabled=-1",
          RackType::group,
          0,
          EffectType::delay,
          true,
          0.3f,
          {} },
        { "switch 0x1 reads as off",
          "brevont_master_fx4_enabled=0x1",
          RackType::master,
          3,
          EffectType::delay,
          false,
          0.3f,
          {} },
        { "switch 1.5 reads as on",
          "brevont_master_fx4_enabled=1.5",
          RackType::master,
          3,
          EffectType::delay,
          true,
          0.3f,
          {} },
        { "switch with leading zeros",
          "brevont_master_fx4_enabled=0001",
          RackType::master,
          3,
          EffectType::delay,
          true,
          0.3f,
          {} },
        { "switch beyond int range reads as on",
          "brevont_master_fx4_enabled=99999999999999999999",
          RackType::master,
          3,
          EffectType::delay,
          true,
          0.3f,
          {} },
        { "parameter above its range is clamped",
          "brevont_send_fx1_time=1e30",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.3f,
          { { 0, 4000.0f } } },
        { "parameter below its range is clamped",
          "brevont_send_fx1_time=-5",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.3f,
          { { 0, 1.0f } } },
        { "infinite parameter takes the default",
          "brevont_send_fx1_time=inf\nbrevont_send_fx1_mix=-inf",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.3f,
          {} },
        { "NaN parameter takes the default",
          "brevont_send_fx1_time=nan",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.3f,
          {} },
        { "empty parameter takes the default",
          "brevont_send_fx1_time=",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.3f,
          {} },
        { "a word reads as 0, then clamped",
          "brevont_send_fx1_time=abc",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.3f,
          { { 0, 1.0f } } },
        { "the leading number counts",
          "brevont_send_fx1_difference=12.5ms",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.3f,
          { { 1, 12.5f } } },
        { "another effect's parameter is ignored",
          "brevont_send_fx1_late_pre=20",
          RackType::send,
          0,
          EffectType::delay,
          false,
          0.3f,
          {} },
        { "eq band parameters",
          "brevont_group_fx2=eq\nbrevont_group_fx2_eq3_gain=30\nbrevont_group_fx2_eq6_q=0.5",
          RackType::group,
          1,
          EffectType::eq,
          false,
          0.3f,
          { { 10, 24.0f }, { 23, 0.5f } } },
        { "last occurrence wins",
          "brevont_group_fx1=reverb\nbrevont_group_fx1=chorus",
          RackType::group,
          0,
          EffectType::chorus,
          false,
          0.3f,
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The opcodes stand in a global block whatever rack they belong to, because readRack takes
        // the block it is given and goes by the opcode names.
        const auto document = test::parseSfzText (juce::String ("<global>\n") + c.opcodes + "\n");
        const auto before = makeReadStartState();
        // The read changes its state in place, so the start state is kept apart for comparing the
        // racks that must not change.
        auto state = before;

        readRack (document.blocks[0], c.rack, state);

        const auto& slot = slotOf (state, c.rack, c.slotIndex);
        EXPECT_EQ (slot.type, c.type);
        EXPECT_EQ (slot.enabled, c.enabled);
        EXPECT_FLOAT_EQ (slot.amount, c.amount);

        // The defaults are those of the expected type, so a slot that turns from delay into reverb
        // must also swap its parameter set.
        auto expected = fx::getDefaultParameterValues (c.type);
        for (const auto& [index, value] : c.parameters)
            expected[static_cast<std::size_t> (index)] = value;
        // The whole array is compared, including positions that the type has no parameter for.
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_FLOAT_EQ (slot.params[i], expected[i]) << "parameter " << i;

        // The rack's other slots have their parameters reset too, but keep type, switch and amount;
        // the other racks are not touched.
        for (int k = 0; k < fx::FxState::numSlotsPerRack; ++k)
        {
            if (k == c.slotIndex)
                continue;
            // No opcode names these slots, yet their -7 values must have given way to the delay's
            // defaults.
            const auto& other = slotOf (state, c.rack, k);
            EXPECT_EQ (other.type, EffectType::delay);
            EXPECT_EQ (other.params, fx::getDefaultParameterValues (EffectType::delay));
        }
        for (auto rack : { RackType::send, RackType::group, RackType::master })
        {
            if (rack == c.rack)
                continue;
            // Whole slots are compared here, so the odd parameters must still be there too.
            for (int k = 0; k < fx::FxState::numSlotsPerRack; ++k)
                EXPECT_EQ (slotOf (state, rack, k), slotOf (before, rack, k));
        }
    }
}

// The ordinal counts group blocks from 1 and skips regions and globals, so the eq sits in group 3
// although it is the fifth block. Group 2 gets no entry because a parameter without an effect name
// makes no rack, and the reverb in the global block belongs to no group.
TEST (SfzFxOpcodeMapper, ToneGroupRacksAreKeyedByGroupBlockOrdinal)
{
    const auto document = test::parseSfzText (R"(<group>
<region>
sample=a.wav
<group>
brevont_group_fx2_mix=50
<global>
brevont_group_fx1=reverb
<group>
brevont_group_fx1=eq
brevont_group_fx1_eq1_gain=3
<group>
brevont_group_fx4=none
)");

    const auto states = SfzFxOpcodeMapper::readGroupFxStates (document, InstrumentStructure());

    ASSERT_EQ (states.size(), 2u);
    ASSERT_EQ (states.count ("__velmora_group_3"), 1u);
    ASSERT_EQ (states.count ("__velmora_group_4"), 1u);

    const auto& third = states.at ("__velmora_group_3");
    // The block has no switch opcode, and the slot is still expected to be on: the read keeps what
    // a fresh slot starts with.
    auto expectedEq = makeSlot (EffectType::eq, true, 0.0f);
    // Index 2 is the gain of the first band, eq1_gain.
    expectedEq.params[2] = 3.0f;
    fx::FxState expected;
    slotOf (expected, RackType::group, 0) = expectedEq;
    EXPECT_EQ (third, expected);

    // A rack made only of none equals a fresh state, but its key is present, which sets it apart
    // from a group without a rack.
    EXPECT_EQ (states.at ("__velmora_group_4"), fx::FxState());
}

// Layers refer to group blocks by an ordinal counted from 1, so 4 is the chorus group and 5 the
// compressor group. Layers are tried in order, and the first whose source has a rack supplies the
// state for the whole note.
TEST (SfzFxOpcodeMapper, DrumNotesTakeTheFirstLayerWithARack)
{
    const auto document = test::parseSfzText (R"(<group>
<group>
<group>
<group>
brevont_group_fx1=chorus
<group>
brevont_group_fx1=compressor
)");

    // Both source fields are passed separately because a layer can be found through either: note
    // 44 has only sourceIndex, while note 38 needs the 4 in its list.
    const auto layerFrom = [] (int sourceIndex, std::vector<int> sourceIndices)
    {
        DrumLayerStructure layer;
        layer.sourceIndex = sourceIndex;
        layer.sourceIndices = std::move (sourceIndices);
        return layer;
    };
    const auto note = [] (int number, std::vector<DrumLayerStructure> layers)
    {
        DrumNoteStructure result;
        result.note = number;
        result.layers = std::move (layers);
        return result;
    };

    InstrumentStructure structure;
    // The drums mode switches the map from group ordinals to note keys.
    structure.mode = InstrumentPlaybackMode::drums;
    structure.drumNotes = {
        note (36, { layerFrom (2, { 2 }), layerFrom (5, { 5 }) }), // the second layer has the rack
        note (38, { layerFrom (0, { 1, 4 }) }),                    // found through sourceIndices
        note (40, {}),                                             // no layers
        note (42, { layerFrom (2, { 3 }) }),                       // no source with a rack
        note (44, { layerFrom (4, {}), layerFrom (5, {}) }),       // the first layer with a rack wins
    };

    const auto states = SfzFxOpcodeMapper::readGroupFxStates (document, structure);

    // Notes 40 and 42 get no entry at all rather than an empty state.
    ASSERT_EQ (states.size(), 3u);
    EXPECT_EQ (slotOf (states.at ("note:36"), RackType::group, 0).type, EffectType::compressor);
    EXPECT_EQ (slotOf (states.at ("note:38"), RackType::group, 0).type, EffectType::chorus);
    EXPECT_EQ (slotOf (states.at ("note:44"), RackType::group, 0).type, EffectType::chorus);
}

// A state whose used fields are random and within each parameter's range; values past a table's rows
// are random too, since nothing stores them.
fx::FxState makeRandomState (juce::Random& random)
{
    fx::FxState state;
    for (auto& slot : state.slots)
    {
        // nextInt excludes its bound, so the type numbers run from 0 to 7.
        slot.type = static_cast<EffectType> (random.nextInt (8));
        slot.enabled = random.nextBool();
        // nextFloat stays below 1, so the amount never meets the limit of 100 percent and must
        // come back as it was, apart from rounding.
        slot.amount = random.nextFloat();
        for (auto& value : slot.params)
            value = random.nextFloat() * 1000.0f - 500.0f;

        // The positions the type really uses are overwritten after the random fill. They must be
        // in range because reading clamps: a delay time runs from 1 to 4000, so a random 0.5 gives
        // 1 + 0.5 * 3999 = 2000.5.
        const auto rows = fx::getParameterDefinitions (slot.type);
        for (std::size_t i = 0; i < rows.size(); ++i)
            slot.params[i] = rows[i].minimum + random.nextFloat() * (rows[i].maximum - rows[i].minimum);
    }
    return state;
}

// Compares only what the opcodes can carry, since a slot loses its switch in a send rack, its
// amount in an insert rack and, in both, the values past its table.
void expectSlotReadBack (const fx::FxSlotState& read, const fx::FxSlotState& written, RackType rack)
{
    EXPECT_EQ (read.type, written.type);

    const auto rows = fx::getParameterDefinitions (written.type);
    for (std::size_t i = 0; i < read.params.size(); ++i)
    {
        // Four decimals; the float of a printed value may differ from it by one float step.
        const auto expected = i < rows.size() ? written.params[i] : 0.0f;
        // 0.00005 is half a step of the fourth decimal, and the second term grows with the value
        // to allow for float precision. Positions past the table must read back as 0 even though
        // the written state held random numbers there.
        EXPECT_NEAR (read.params[i], expected, 0.00005f + std::abs (expected) * 1.0e-6f) << "parameter " << i;
    }

    if (written.type == EffectType::none)
        return; // an empty slot stores neither switch nor amount

    if (rack == RackType::send)
    {
        // The amount is stored in percent with two decimals, so it can be off by 0.005 percent,
        // which is 0.00005 as a fraction.
        EXPECT_NEAR (read.amount, written.amount, 0.00005f);
    }
    else
    {
        EXPECT_EQ (read.enabled, written.enabled);
    }
}

TEST (SfzFxOpcodeMapper, WriteThenReadRoundTripsRandomStatesWithGroupRacks)
{
    for (int seed = 1; seed <= 25; ++seed)
    {
        SCOPED_TRACE ("seed " + juce::String (seed));
        // The seed fixes the whole sequence, so a failing seed from the trace can be run again
        // with the same states.
        juce::Random random (seed);

        // The three states come from one generator in turn, so they differ and a rack read from
        // the wrong block would show.
        const auto instrument = makeRandomState (random);
        const auto firstGroup = makeRandomState (random);
        const auto thirdGroup = makeRandomState (random);

        // As saving does: the instrument's racks in the first global block, each group's rack in its block.
        auto document =
            test::parseSfzText ("<global>\nvolume=-2\n<group>\n<region>\nsample=a.wav\n<group>\n<global>\n<group>\n");
        // Empty slots write nothing here, so they read back as none only because the state they
        // are read into starts that way.
        for (auto rack : { RackType::send, RackType::group, RackType::master })
            writeRack (document.blocks[0], rack, instrument);
        SfzFxOpcodeMapper::writeGroupFxState (document.blocks[1], firstGroup);
        // Block 5 is the third group, after global, group, region, group and global. The group at
        // block 3 stays without a rack on purpose, so ordinals and racks do not line up by chance.
        SfzFxOpcodeMapper::writeGroupFxState (document.blocks[5], thirdGroup);

        // Through the text form and back, as a saved file is loaded again.
        const auto reloaded = test::parseSfzText (SfzWriter().writeToString (document, {}));

        // Reading starts from a fresh state, so whatever matches the written one must have come
        // through the text.
        fx::FxState instrumentRead;
        for (auto rack : { RackType::send, RackType::group, RackType::master })
            readRack (reloaded.blocks[0], rack, instrumentRead);

        for (auto rack : { RackType::send, RackType::group, RackType::master })
            for (int k = 0; k < fx::FxState::numSlotsPerRack; ++k)
            {
                SCOPED_TRACE ("instrument rack " + juce::String (static_cast<int> (rack)) + " slot " +
                              juce::String (k));
                expectSlotReadBack (slotOf (instrumentRead, rack, k), slotOf (instrument, rack, k), rack);
            }

        const auto groups = SfzFxOpcodeMapper::readGroupFxStates (reloaded, InstrumentStructure());
        // The count holds even if a random rack is all none, because writeGroupFxState marks empty
        // slots and the group still counts as having a rack.
        ASSERT_EQ (groups.size(), 2u);

        // The pairs hold pointers, so the written states are not copied into the list.
        for (const auto& [key, written] :
             { std::pair{ "__velmora_group_1", &firstGroup }, std::pair{ "__velmora_group_3", &thirdGroup } })
        {
            SCOPED_TRACE (key);
            // Checked before at(), which throws for a missing key.
            ASSERT_EQ (groups.count (key), 1u);
            auto read = groups.at (key);
            for (int k = 0; k < fx::FxState::numSlotsPerRack; ++k)
                expectSlotReadBack (slotOf (read, RackType::group, k), slotOf (*written, RackType::group, k),
                                    RackType::group);

            // A group block carries only its group rack, so the instrument's send and master racks
            // must not turn up in a group's state.
            for (auto rack : { RackType::send, RackType::master })
                for (int k = 0; k < fx::FxState::numSlotsPerRack; ++k)
                    EXPECT_EQ (slotOf (read, rack, k), fx::FxSlotState());
        }
    }
}
} // namespace
} // namespace velmora::sfz
