/*
 * Checks the settings that makeForMode builds for tone, drum and unknown playback modes. The group
 * record is compared through a table: each listed field is recorded and then reset to neutral, and
 * whatever is left must equal a default-constructed record, so a default that is not listed also
 * fails. The global record, the effect slots and the drum note sends are compared directly. Values
 * are compared exactly, so expected numbers are written to the precision of the stored type.
 */
#include "sfz/settings/ModeDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora::hardcoded_defaults
{
namespace
{
// The shipped values that sit a float step or two off a round number, written as those steps.
const float belowPoint2 = std::nextafter (0.2f, 0.0f);                            // 0.199999988
const float belowHalf = std::nextafter (0.5f, 0.0f);                              // 0.49999997
const float below50 = std::nextafter (50.0f, 0.0f);                               // 49.9999962
// 3.3f is about 3.29999995 and neighbouring floats here are about 0.00000024 apart, so one step
// gives 3.30000019 and the second gives 3.30000043.
const float twoAbove3Point3 = std::nextafter (std::nextafter (3.3f, 4.0f), 4.0f); // 3.30000043

// Both values are held as double so that fields of different types fit in one list.
struct FieldRow
{
    std::string name;
    double actual;
    double expected;
};

// Widening a float to double is exact, so no difference is lost or added here. A scoped enum has
// no implicit conversion to a number, hence the detour through its underlying type.
template <typename T>
double asDouble (T value)
{
    if constexpr (std::is_enum_v<T>)
        return static_cast<double> (static_cast<std::underlying_type_t<T>> (value));
    else
        return static_cast<double> (value);
}

// Collects a field of the record under test with its expected value, then sets the field to its
// neutral value, so that what remains afterwards must equal a default-constructed record.
template <typename T>
void take (std::vector<FieldRow>& rows, const char* name, T& field, const T& neutral, double expected)
{
    // The value has to be recorded before the reset below, or every row would show the neutral
    // value.
    rows.push_back ({ name, asDouble (field), expected });
    field = neutral;
}

// One row of the defaults table: field, tone value, drum value.
#define VELMORA_ROW(path, tone, drums) take (rows, #path, rest.path, neutral.path, isDrums ? (drums) : (tone))

void checkGroup (const GroupRuntimeSettings& group, bool isDrums)
{
    // Serves twice: as the source of the reset values and as the record that the emptied copy must
    // equal at the end.
    const GroupRuntimeSettings neutral;
    auto rest = group;
    std::vector<FieldRow> rows;

    // The macro turns the path into the row's name, so a failure reads as the field, for example
    // "ampEnvelope.decay1".
    VELMORA_ROW (trigger, 0, 4);
    VELMORA_ROW (volumeDb, -6.0, 0.0);
    VELMORA_ROW (sends[0], 0.0, belowPoint2);
    VELMORA_ROW (ampEnvelopeOverride, 1, 1);
    VELMORA_ROW (filterEnvelopeOverride, 1, 1);

    VELMORA_ROW (ampEnvelope.hold, 0.0, 0.0);
    VELMORA_ROW (ampEnvelope.decay1, 12.53598594665527, 1.0);
    VELMORA_ROW (ampEnvelope.decay2, 0.0, 0.0);
    VELMORA_ROW (ampEnvelope.sustain1, 1.0, 1.0);
    VELMORA_ROW (ampEnvelope.sustain2, 1.0, 1.0);
    // The drum release is the float 0.05 widened to double, about 0.0500000007. The double literal
    // 0.05 is a different number and would fail the exact comparison.
    VELMORA_ROW (ampEnvelope.release, 0.0767168253660202, static_cast<double> (0.05f));

    VELMORA_ROW (filterEnvelopes[0].decay1, 7.293570995330811, 1.031670570373535);
    VELMORA_ROW (filterEnvelopes[0].decay2, 0.0, 0.0);
    VELMORA_ROW (filterEnvelopes[0].sustain2, 1.0, 1.0);
    VELMORA_ROW (filterEnvelopes[0].release, 0.0767168253660202, 0.04997594282031059);
    // The tone decay differs from that of the first filter envelope only from the sixth decimal
    // on, 7.293573 against 7.293571. The two must not be merged into one constant.
    VELMORA_ROW (filterEnvelopes[1].decay1, 7.293572902679443, 0.0);
    VELMORA_ROW (filterEnvelopes[1].decay2, 0.0, 0.0);
    VELMORA_ROW (filterEnvelopes[1].sustain2, 1.0, 1.0);
    VELMORA_ROW (filterEnvelopes[1].release, 0.0767168253660202, 0.0);

    VELMORA_ROW (filters[0].type, 1, 1);
    VELMORA_ROW (filters[0].cutoff, 350.0, 500.0);
    VELMORA_ROW (filters[0].depth, 3600.0, 3600.0);

    VELMORA_ROW (ampMatrix.routes[0].source, 5, 5);
    VELMORA_ROW (ampMatrix.routes[0].destination, 1, 1);
    VELMORA_ROW (ampMatrix.routes[0].depth, static_cast<double> (0.495f), 1.0);
    VELMORA_ROW (filterMatrices[0].routes[0].source, 5, 5);
    VELMORA_ROW (filterMatrices[0].routes[0].destination, 13, 13);
    VELMORA_ROW (filterMatrices[0].routes[0].depth, 1.0, 1.0);
    VELMORA_ROW (pitchMatrix.routes[0].source, 6, 1);
    VELMORA_ROW (pitchMatrix.routes[0].destination, 25, 0);
    VELMORA_ROW (pitchMatrix.routes[0].depth, 0.04666674137115479, 0.0);
    VELMORA_ROW (pitchMatrix.routes[1].source, 12, 1);
    VELMORA_ROW (pitchMatrix.routes[1].destination, 25, 0);
    VELMORA_ROW (pitchMatrix.routes[1].depth, 0.04666674137115479, 0.0);

    // The rows use non-fatal checks, so one run lists every field that is off.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (row.actual, row.expected); // bit-exact: these values are stored in files
    }

    // Each tabled field has been reset by now, so a mismatch here points to a field without a row.
    // A new default needs a row above.
    EXPECT_TRUE (rest == neutral) << "a field outside the defaults table differs from the neutral record";
}

#undef VELMORA_ROW

// isDrums picks the expected column, separately from the mode that is passed in.
struct ModeCase
{
    const char* name;
    InstrumentPlaybackMode mode;
    bool isDrums;
};

// The last two values are cast from numbers outside the two named modes and must give the same
// result as tone.
const ModeCase modeCases[]{ { "tone", InstrumentPlaybackMode::tone, false },
                            { "drums", InstrumentPlaybackMode::drums, true },
                            { "unknown value 2", static_cast<InstrumentPlaybackMode> (2), false },
                            { "unknown value -1", static_cast<InstrumentPlaybackMode> (-1), false } };

TEST (ModeDefaults, GroupDiffersFromNeutralOnlyAsTabled)
{
    for (const auto& c : modeCases)
    {
        SCOPED_TRACE (c.name);
        checkGroup (makeForMode (c.mode).group, c.isDrums);
    }
}

TEST (ModeDefaults, GlobalIsTheNeutralRecordInEveryMode)
{
    for (const auto& c : modeCases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (makeForMode (c.mode).global == GroupRuntimeSettings{});
    }
}

TEST (ModeDefaults, SendOneHoldsTheReverbAndEveryOtherSlotIsEmpty)
{
    for (const auto& c : modeCases)
    {
        SCOPED_TRACE (c.name);
        const auto fx = makeForMode (c.mode).fx;

        // Starts from a default slot, so fields not set below are compared against their defaults
        // as well.
        fx::FxSlotState reverb;
        reverb.type = fx::EffectType::reverb;
        reverb.enabled = true;
        reverb.amount = 0.2f;
        reverb.params[0] = below50;                            // late_pre
        reverb.params[1] = c.isDrums ? 1.5f : twoAbove3Point3; // time
        reverb.params[2] = c.isDrums ? 0.25f : 0.35f;          // damp
        reverb.params[3] = 0.5f;                               // diff
        reverb.params[4] = c.isDrums ? 0.0f : 0.2f;            // mod
        reverb.params[5] = 100.0f;                             // mix

        EXPECT_TRUE (fx.slots[0] == reverb);
        // Repeats the time with a literal, so the stepped constant is itself checked against the
        // decimal value it stands for.
        EXPECT_EQ (fx.slots[0].params[1], c.isDrums ? 1.5f : 3.30000043f);

        for (std::size_t i = 1; i < fx.slots.size(); ++i)
        {
            SCOPED_TRACE ("slot index " + std::to_string (i));
            EXPECT_TRUE (fx.slots[i] == fx::FxSlotState{});
        }
    }
}

TEST (ModeDefaults, DrumNotesSendToTheReverbByKitPiece)
{
    // Both ends are inclusive; a single note has first equal to last.
    struct Range
    {
        int first;
        int last;
        float send1;
    };

    // The ranges join without gap or overlap from 0 to 127. Neighbouring notes can differ: 42
    // sends just under 0.2, 43 sends 1.0 and 44 is back at just under 0.2.
    const Range ranges[]{ { 0, 34, belowPoint2 },  { 35, 36, 0.0f },        { 37, 38, 1.0f },
                          { 39, 39, belowHalf },   { 40, 41, 1.0f },        { 42, 42, belowPoint2 },
                          { 43, 43, 1.0f },        { 44, 44, belowPoint2 }, { 45, 45, 1.0f },
                          { 46, 46, belowPoint2 }, { 47, 48, 1.0f },        { 49, 49, belowPoint2 },
                          { 50, 50, 1.0f },        { 51, 55, belowPoint2 }, { 56, 56, belowHalf },
                          { 57, 59, belowPoint2 }, { 60, 127, belowHalf } };

    const auto sends = makeForMode (InstrumentPlaybackMode::drums).drumNoteSends;
    // Stops the test on a wrong size, so the first and last entries read below exist.
    ASSERT_EQ (sends.size(), 128u);
    EXPECT_EQ (sends.begin()->first, 0);
    EXPECT_EQ (sends.rbegin()->first, 127);

    int covered = 0;
    for (const auto& range : ranges)
    {
        // covered advances with each note visited, so a range edited to leave a gap shows up as a
        // total other than 128.
        for (int note = range.first; note <= range.last; ++note, ++covered)
        {
            SCOPED_TRACE ("note " + std::to_string (note));
            const auto found = sends.find (note);
            ASSERT_NE (found, sends.end());
            EXPECT_EQ (found->second[0], range.send1);
            EXPECT_EQ (found->second[1], 0.0f);
            EXPECT_EQ (found->second[2], 0.0f);
            EXPECT_EQ (found->second[3], 0.0f);
        }
    }
    EXPECT_EQ (covered, 128);

    // Ties the stepped constants to their decimal values, since the checks above would follow a
    // wrong step without notice.
    EXPECT_EQ (belowPoint2, 0.199999988f);
    EXPECT_EQ (belowHalf, 0.49999997f);
}

// The map is filled for drums alone; the unknown modes must leave it empty just as tone does.
TEST (ModeDefaults, ToneSetHasNoDrumNoteSends)
{
    for (const auto& c : modeCases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (makeForMode (c.mode).drumNoteSends.empty(), ! c.isDrums);
    }
}
} // namespace
} // namespace velmora::hardcoded_defaults
