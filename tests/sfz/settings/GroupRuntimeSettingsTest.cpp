#include "sfz/settings/GroupRuntimeSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace velmora
{
namespace
{
// Every record here crosses into the audio thread's snapshots by plain copy.
static_assert (std::is_trivially_copyable_v<CcCrossfadeSettings>);
static_assert (std::is_trivially_copyable_v<FlexEnvelopeSettings>);
static_assert (std::is_trivially_copyable_v<FilterSettings>);
static_assert (std::is_trivially_copyable_v<LfoSettings>);
static_assert (std::is_trivially_copyable_v<KeytrackSettings>);
static_assert (std::is_trivially_copyable_v<ModulationRoute>);
static_assert (std::is_trivially_copyable_v<ModulationMatrix>);
static_assert (std::is_trivially_copyable_v<GroupRuntimeSettings>);
static_assert (std::is_aggregate_v<GroupRuntimeSettings>);

// The defaults file and the SFZ route opcodes store these by number.
static_assert (static_cast<int> (CcCrossfadeCurve::gain) == 0 && static_cast<int> (CcCrossfadeCurve::power) == 1);
static_assert (static_cast<int> (ModulationDestination::lfo1Depth) == 9);
static_assert (static_cast<int> (ModulationDestination::pitch) == 24);
static_assert (static_cast<int> (ModulationDestination::ampEnvelopeDecay2) == 33);
static_assert (static_cast<int> (ModulationDestination::portamentoTime) == 43);
static_assert (modulation_source::controllerBase + 1 == 101 && modulation_source::lastController == 227);

struct DefaultRow
{
    std::string name;
    double actual;
    double expected;
};

void addEnvelopeRows (std::vector<DefaultRow>& rows, const std::string& name, const FlexEnvelopeSettings& e)
{
    rows.insert (rows.end(), { { name + ".delay", e.delay, 0.0 },
                               { name + ".attack", e.attack, 0.0 },
                               { name + ".attackShape", e.attackShape, 0.0 },
                               { name + ".hold", e.hold, 0.0 },
                               { name + ".decay1", e.decay1, 0.0 },
                               { name + ".decay1Shape", e.decay1Shape, -5.0 },
                               { name + ".sustain1", e.sustain1, 1.0 },
                               { name + ".decay2", e.decay2, 0.0 },
                               { name + ".decay2Shape", e.decay2Shape, -5.0 },
                               { name + ".sustain2", e.sustain2, 1.0 },
                               { name + ".release", e.release, 0.0 },
                               { name + ".releaseShape", e.releaseShape, -5.0 } });
}

void addMatrixRows (std::vector<DefaultRow>& rows, const std::string& name, const ModulationMatrix& m)
{
    for (int i = 0; i < ModulationMatrix::numRoutes; ++i)
    {
        const auto& route = m.routes[(size_t) i];
        const auto prefix = name + ".routes[" + std::to_string (i) + "]";
        rows.insert (rows.end(), { { prefix + ".source", (double) route.source, 1.0 },
                                   { prefix + ".destination", (double) route.destination, 0.0 },
                                   { prefix + ".depth", route.depth, 0.0 } });
    }
}

std::vector<DefaultRow> defaultRows (const GroupRuntimeSettings& s)
{
    std::vector<DefaultRow> rows{
        { "trigger", (double) s.trigger, 0 },
        { "keyLow", (double) s.keyLow, 0 },
        { "keyHigh", (double) s.keyHigh, 127 },
        { "velocityLow", (double) s.velocityLow, 1 },
        { "velocityHigh", (double) s.velocityHigh, 127 },
        { "ccTriggerController", (double) s.ccTriggerController, -1 },
        { "ccTriggerLow", (double) s.ccTriggerLow, 0 },
        { "ccTriggerHigh", (double) s.ccTriggerHigh, 127 },
        { "ccCrossfade.percent", (double) s.ccCrossfade.percent, 30 },
        { "ccCrossfade.curve", (double) s.ccCrossfade.curve, 1 },
        { "ccCrossfade.hasFadeIn", (double) s.ccCrossfade.hasFadeIn, 0 },
        { "ccCrossfade.fadeInLow", (double) s.ccCrossfade.fadeInLow, 0 },
        { "ccCrossfade.fadeInHigh", (double) s.ccCrossfade.fadeInHigh, 0 },
        { "ccCrossfade.hasFadeOut", (double) s.ccCrossfade.hasFadeOut, 0 },
        { "ccCrossfade.fadeOutLow", (double) s.ccCrossfade.fadeOutLow, 127 },
        { "ccCrossfade.fadeOutHigh", (double) s.ccCrossfade.fadeOutHigh, 127 },
        { "transpose", (double) s.transpose, 0 },
        { "repeat", (double) s.repeat, 0 },
        { "polyphony", (double) s.polyphony, 32 },
        { "exclusiveGroup", (double) s.exclusiveGroup, 0 },
        { "volumeDb", s.volumeDb, 0 },
        { "pan", s.pan, 0 },
        { "tuneCents", s.tuneCents, 0 },
        { "pitchKeytrackCentsPerKey", (double) s.pitchKeytrackCentsPerKey, 100 },
        { "sustainPedalEnabled", (double) s.sustainPedalEnabled, 1 },
        { "bendUp", s.bendUp, 2 },
        { "bendDown", s.bendDown, 2 },
        { "portamentoMs", s.portamentoMs, 0 },
        { "portamentoType", (double) s.portamentoType, 0 },
        { "portamentoVelocityMode", (double) s.portamentoVelocityMode, 0 },
        { "portamentoReferenceManual", (double) s.portamentoReferenceManual, 0 },
        { "portamentoReferenceMs", s.portamentoReferenceMs, 0 },
        { "portamentoMode", (double) s.portamentoMode, 0 },
        { "portamentoCurve", (double) s.portamentoCurve, 0 },
        { "portamentoLimit", (double) s.portamentoLimit, 127 },
        { "portamentoVelocityTimeDepth", s.portamentoVelocityTimeDepth, 0 },
        { "pitchEnvelopeDepthCents", s.pitchEnvelopeDepthCents, 0 },
        { "selectedFilterIndex", (double) s.selectedFilterIndex, 0 },
        { "ampEnvelopeOverride", (double) s.ampEnvelopeOverride, 0 },
        { "filterEnvelopeOverride", (double) s.filterEnvelopeOverride, 0 },
        { "ampEnvelopeMixed", (double) s.ampEnvelopeMixed, 0 },
        { "filterEnvelopeMixed", (double) s.filterEnvelopeMixed, 0 },
    };

    for (size_t i = 0; i < s.sends.size(); ++i)
        rows.push_back ({ "sends[" + std::to_string (i) + "]", (double) s.sends[i], 0 });

    for (size_t i = 0; i < s.lfos.size(); ++i)
    {
        const auto& lfo = s.lfos[i];
        const auto prefix = "lfos[" + std::to_string (i) + "]";
        rows.insert (rows.end(), { { prefix + ".waveform", (double) lfo.waveform, 0 },
                                   { prefix + ".bipolar", (double) lfo.bipolar, 1 },
                                   { prefix + ".freeRunning", (double) lfo.freeRunning, 0 },
                                   { prefix + ".frequency", (double) lfo.frequency, 5 },
                                   { prefix + ".delay", (double) lfo.delay, 0 },
                                   { prefix + ".attack", (double) lfo.attack, 0 } });
    }

    for (size_t i = 0; i < s.keytracks.size(); ++i)
        rows.push_back ({ "keytracks[" + std::to_string (i) + "].root", (double) s.keytracks[i].root, 64 });

    for (size_t i = 0; i < s.filters.size(); ++i)
    {
        const auto& filter = s.filters[i];
        const auto prefix = "filters[" + std::to_string (i) + "]";
        rows.insert (rows.end(), { { prefix + ".type", (double) filter.type, 0 },
                                   { prefix + ".cutoff", filter.cutoff, 20000 },
                                   { prefix + ".resonance", filter.resonance, 0 },
                                   { prefix + ".depth", filter.depth, 0 } });
        addEnvelopeRows (rows, "filterEnvelopes[" + std::to_string (i) + "]", s.filterEnvelopes[i]);
        addMatrixRows (rows, "filterMatrices[" + std::to_string (i) + "]", s.filterMatrices[i]);
    }

    addEnvelopeRows (rows, "pitchEnvelope", s.pitchEnvelope);
    addEnvelopeRows (rows, "ampEnvelope", s.ampEnvelope);
    addMatrixRows (rows, "pitchMatrix", s.pitchMatrix);
    addMatrixRows (rows, "ampMatrix", s.ampMatrix);
    return rows;
}

TEST (GroupRuntimeSettings, DefaultsAreTheNeutralSettings)
{
    const GroupRuntimeSettings settings;
    const auto rows = defaultRows (settings);

    // 42 scalars, 4 sends, 5 LFOs of 6, 3 keytracks, 2 filters with envelope and matrix, 2 envelopes and
    // 2 matrices: every field of the record has a row.
    EXPECT_EQ (rows.size(), 42u + 4 + 30 + 3 + 2 * (4 + 12 + 18) + 2 * 12 + 2 * 18);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (row.actual, row.expected);
    }
}

TEST (GroupRuntimeSettings, ValueInitialisedArraysKeepTheirElementDefaults)
{
    // A record reached through value-initialisation (as in a resized vector or a new snapshot slot)
    // must carry the same neutral sub-records as a default-constructed one.
    std::vector<GroupRuntimeSettings> records (3);
    for (const auto& record : records)
    {
        EXPECT_EQ (record, GroupRuntimeSettings{});
        EXPECT_EQ (record.lfos[4].frequency, 5.0f);
        EXPECT_EQ (record.filterEnvelopes[1].releaseShape, -5.0);
        EXPECT_EQ (record.filterMatrices[1].routes[5].source, modulation_source::none);
    }
}

TEST (GroupRuntimeSettings, DesignatedInitialisersFollowTheFieldOrder)
{
    // Designated initialisers must name fields in declaration order, so this only compiles while the
    // record keeps the documented order.
    const GroupRuntimeSettings settings{
        .trigger = 4,
        .keyLow = 10,
        .keyHigh = 20,
        .velocityLow = 2,
        .velocityHigh = 100,
        .ccTriggerController = 11,
        .ccTriggerLow = 5,
        .ccTriggerHigh = 90,
        .ccCrossfade = { .percent = 0.0f, .curve = CcCrossfadeCurve::gain },
        .transpose = -3,
        .repeat = 2,
        .polyphony = 8,
        .exclusiveGroup = 7,
        .volumeDb = -6.0,
        .pan = 25.0,
        .tuneCents = 150.0,
        .pitchKeytrackCentsPerKey = 50,
        .sustainPedalEnabled = false,
        .bendUp = 12.0,
        .bendDown = 1.0,
        .portamentoMs = 120.0,
        .portamentoType = 1,
        .portamentoVelocityMode = 2,
        .portamentoReferenceManual = true,
        .portamentoReferenceMs = 40.0,
        .portamentoMode = 1,
        .portamentoCurve = -20.0f,
        .portamentoLimit = 3,
        .portamentoVelocityTimeDepth = 0.5,
        .sends = { 0.1f, 0.2f, 0.3f, 0.4f },
        .pitchMatrix = {},
        .pitchEnvelope = { .attack = 1.0 },
        .pitchEnvelopeDepthCents = 1200.0,
        .lfos = {},
        .keytracks = { { { .root = 60 }, { .root = 0 }, { .root = 127 } } },
        .ampEnvelope = { .release = 2.0 },
        .ampMatrix = {},
        .selectedFilterIndex = 1,
        .filterEnvelopes = {},
        .filters = { { { .type = 2, .cutoff = 800.0 }, {} } },
        .filterMatrices = {},
        .ampEnvelopeOverride = true,
        .filterEnvelopeOverride = true,
        .ampEnvelopeMixed = true,
        .filterEnvelopeMixed = true,
    };

    EXPECT_EQ (settings.ccCrossfade.fadeOutLow, 127); // unnamed sub-fields keep their defaults
    EXPECT_EQ (settings.pitchEnvelope.decay1Shape, -5.0);
    EXPECT_EQ (settings.filters[0].resonance, 0.0);
    EXPECT_EQ (settings.filters[1].cutoff, 20000.0);
    EXPECT_EQ (settings.lfos[2].frequency, 5.0f);
    EXPECT_NE (settings, GroupRuntimeSettings{});
}
} // namespace
} // namespace velmora
