/*
 * Flattens a settings record into one list of names and numbers. settingsFields starts with the
 * scalars, goes on to the indexed arrays and ends with the amp and pitch envelopes and matrices;
 * two helpers append each envelope and matrix to the same list under a name prefix. Names depend
 * on positions and not on values, so two records whose arrays have the same sizes give the same
 * names in the same places, and their lists can be walked in step.
 */
#pragma once

#include "sfz/settings/GroupRuntimeSettings.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test
{
/** Every field of a settings record as a named number ("filters[1].cutoff", "ampMatrix[0].depth"), in
    a fixed order, for comparing records field by field with a tolerance or checking that all are
    finite. The rows of a matrix in use are listed sorted by source and destination, then the free ones,
    so two matrices with the same routes in other rows compare equal. Header-only: the SFZ layer's tests
    and fuzz targets include it. */
using SettingsFields = std::vector<std::pair<std::string, double>>;

// Appends the envelope's twelve numbers with the prefix and a dot before each field name, so
// "ampEnvelope" gives "ampEnvelope.delay" first and "ampEnvelope.releaseShape" last.
inline void addEnvelopeFields (SettingsFields& fields, const std::string& name, const FlexEnvelopeSettings& e)
{
    const std::pair<const char*, double> values[]{
        { "delay", e.delay },       { "attack", e.attack },   { "attackShape", e.attackShape },
        { "hold", e.hold },         { "decay1", e.decay1 },   { "decay1Shape", e.decay1Shape },
        { "sustain1", e.sustain1 }, { "decay2", e.decay2 },   { "decay2Shape", e.decay2Shape },
        { "sustain2", e.sustain2 }, { "release", e.release }, { "releaseShape", e.releaseShape },
    };
    for (const auto& [field, value] : values)
        fields.emplace_back (name + "." + field, value);
}

// Copies the rows in two passes, used ones first, and numbers them by their place in the copy, not
// in the matrix. A matrix holding a free row, a route from source 2 and a route from source 1
// lists source 1 as [0], source 2 as [1] and the free row as [2].
inline void addMatrixFields (SettingsFields& fields, const std::string& name, const ModulationMatrix& matrix)
{
    std::vector<ModulationRoute> routes;
    // A row counts as used only when both its source and its destination are set; one with just
    // one of them goes with the free rows.
    for (const auto& route : matrix.routes)
        if (route.source != modulation_source::none && route.destination != ModulationDestination::none)
            routes.push_back (route);

    // Sorting has to happen before the free rows are appended, or they would mix with the routes.
    // Depth is not part of the key, so the order among rows with equal source and destination is
    // unspecified.
    std::sort (routes.begin(), routes.end(),
               [] (const ModulationRoute& a, const ModulationRoute& b)
               { return std::make_pair (a.source, a.destination) < std::make_pair (b.source, b.destination); });

    // This condition is the exact opposite of the first pass, so each row is listed once and the
    // list is as long as the matrix. Free rows keep their matrix order and their depth, so a depth
    // left in a free row still shows up in a comparison.
    for (const auto& route : matrix.routes)
        if (route.source == modulation_source::none || route.destination == ModulationDestination::none)
            routes.push_back (route);

    for (std::size_t i = 0; i < routes.size(); ++i)
    {
        const auto row = name + "[" + std::to_string (i) + "].";
        fields.emplace_back (row + "source", routes[i].source);
        fields.emplace_back (row + "destination", static_cast<int> (routes[i].destination));
        fields.emplace_back (row + "depth", routes[i].depth);
    }
}

inline SettingsFields settingsFields (const GroupRuntimeSettings& s)
{
    const auto& xf = s.ccCrossfade;
    // This part is written out by hand: a new scalar setting is compared only once it has a line
    // here. The curve is cast to int, so two different curves are at least 1 apart and a tolerance
    // below 1 still separates them.
    SettingsFields f{
        { "trigger", s.trigger },
        { "keyLow", s.keyLow },
        { "keyHigh", s.keyHigh },
        { "velocityLow", s.velocityLow },
        { "velocityHigh", s.velocityHigh },
        { "ccTriggerController", s.ccTriggerController },
        { "ccTriggerLow", s.ccTriggerLow },
        { "ccTriggerHigh", s.ccTriggerHigh },
        { "ccCrossfade.percent", xf.percent },
        { "ccCrossfade.curve", static_cast<int> (xf.curve) },
        { "ccCrossfade.hasFadeIn", xf.hasFadeIn },
        { "ccCrossfade.fadeInLow", xf.fadeInLow },
        { "ccCrossfade.fadeInHigh", xf.fadeInHigh },
        { "ccCrossfade.hasFadeOut", xf.hasFadeOut },
        { "ccCrossfade.fadeOutLow", xf.fadeOutLow },
        { "ccCrossfade.fadeOutHigh", xf.fadeOutHigh },
        { "transpose", s.transpose },
        { "repeat", s.repeat },
        { "polyphony", s.polyphony },
        { "exclusiveGroup", s.exclusiveGroup },
        { "volumeDb", s.volumeDb },
        { "pan", s.pan },
        { "tuneCents", s.tuneCents },
        { "pitchKeytrackCentsPerKey", s.pitchKeytrackCentsPerKey },
        { "sustainPedalEnabled", s.sustainPedalEnabled },
        { "bendUp", s.bendUp },
        { "bendDown", s.bendDown },
        { "portamentoMs", s.portamentoMs },
        { "portamentoType", s.portamentoType },
        { "portamentoVelocityMode", s.portamentoVelocityMode },
        { "portamentoReferenceManual", s.portamentoReferenceManual },
        { "portamentoReferenceMs", s.portamentoReferenceMs },
        { "portamentoMode", s.portamentoMode },
        { "portamentoCurve", s.portamentoCurve },
        { "portamentoLimit", s.portamentoLimit },
        { "portamentoVelocityTimeDepth", s.portamentoVelocityTimeDepth },
        { "pitchEnvelopeDepthCents", s.pitchEnvelopeDepthCents },
        { "selectedFilterIndex", s.selectedFilterIndex },
        { "ampEnvelopeOverride", s.ampEnvelopeOverride },
        { "filterEnvelopeOverride", s.filterEnvelopeOverride },
        { "ampEnvelopeMixed", s.ampEnvelopeMixed },
        { "filterEnvelopeMixed", s.filterEnvelopeMixed },
    };

    // This loop and the ones below take their length from the record, so added elements are listed
    // without a change here.
    for (std::size_t i = 0; i < s.sends.size(); ++i)
        f.emplace_back ("sends[" + std::to_string (i) + "]", s.sends[i]);

    for (std::size_t i = 0; i < s.lfos.size(); ++i)
    {
        const auto& lfo = s.lfos[i];
        const auto name = "lfos[" + std::to_string (i) + "].";
        f.emplace_back (name + "waveform", lfo.waveform);
        f.emplace_back (name + "bipolar", lfo.bipolar);
        f.emplace_back (name + "freeRunning", lfo.freeRunning);
        f.emplace_back (name + "frequency", lfo.frequency);
        f.emplace_back (name + "delay", lfo.delay);
        f.emplace_back (name + "attack", lfo.attack);
    }

    for (std::size_t i = 0; i < s.keytracks.size(); ++i)
        f.emplace_back ("keytracks[" + std::to_string (i) + "].root", s.keytracks[i].root);

    // The filter's index also selects its envelope and its matrix, so both arrays need at least as
    // many elements as filters. Everything of filter 0 comes before anything of filter 1.
    for (std::size_t i = 0; i < s.filters.size(); ++i)
    {
        const auto name = "filters[" + std::to_string (i) + "].";
        f.emplace_back (name + "type", s.filters[i].type);
        f.emplace_back (name + "cutoff", s.filters[i].cutoff);
        f.emplace_back (name + "resonance", s.filters[i].resonance);
        f.emplace_back (name + "depth", s.filters[i].depth);
        addEnvelopeFields (f, "filterEnvelopes[" + std::to_string (i) + "]", s.filterEnvelopes[i]);
        // These names carry two indices, first the filter and then the row, as in
        // "filterMatrices[1][0].depth".
        addMatrixFields (f, "filterMatrices[" + std::to_string (i) + "]", s.filterMatrices[i]);
    }

    addEnvelopeFields (f, "ampEnvelope", s.ampEnvelope);
    addEnvelopeFields (f, "pitchEnvelope", s.pitchEnvelope);
    addMatrixFields (f, "ampMatrix", s.ampMatrix);
    addMatrixFields (f, "pitchMatrix", s.pitchMatrix);
    return f;
}
} // namespace velmora::test
