#include "engine/voice/ModulationRouteInspector.h"
#include "engine/voice/SamplerVoice.h"
#include "sfz/opcodes/SfzModulationOpcodeNames.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
constexpr double shortFadeSeconds = 0.01;
constexpr double shortestRelease = 0.001;
constexpr double fastOffSeconds = 0.006; // "off_mode=fast"


void releaseWithOwnTime (FlexEnvelope& envelope) noexcept
{
    envelope.enterRelease (std::max (envelope.getClampedSettings().release, shortestRelease));
}

/** The LFO (0..4) whose value a source id reads, or -1. */
int lfoOfSource (int source) noexcept
{
    for (int k = 0; k < SamplerVoice::numLfos; ++k)
        if (source == ModulationRouteInspector::lfoSourceId (k))
            return k;
    return -1;
}

/** The LFO (0..4) whose rate or depth a destination is, or -1. */
int lfoOfControl (ModulationDestination destination) noexcept
{
    namespace opcodes = sfz::modulation_opcodes;
    for (int k = 0; k < SamplerVoice::numLfos; ++k)
        if (destination == opcodes::lfoDepthDestinations[(size_t) k] ||
            destination == opcodes::lfoRateDestinations[(size_t) k])
            return k;
    return -1;
}

/** Whether an LFO swings another's rate in Hz or has its own rate swung by another. */
bool swingsARate (const std::array<LfoSettings, 5>& lfos, int k) noexcept
{
    for (int other = 0; other < (int) lfos.size(); ++other)
        if (other != k && (lfos[(size_t) k].movesRate (other) || lfos[(size_t) other].movesRate (k)))
            return true;
    return false;
}

bool isReadLfo (const ModulationActivity& activity, int k) noexcept
{
    return activity.lfoRead[(size_t) k] || (k == 2 && activity.lfo3DepthRouted);
}

/** Which LFOs have controls that hold still and which have a reader (ModulationActivity). Every route
    that takes part counts here, whatever its depth: the processor applies those too. */
void inspectLfoReaders (const std::array<const ModulationMatrix*, 4>& matrices,
                        const std::array<LfoSettings, 5>& lfos, ModulationActivity& activity) noexcept
{
    using Inspector = ModulationRouteInspector;
    const auto& amp = *matrices[0];
    const auto& pitch = *matrices[1];
    activity.lfoControlsFixed.fill (true);
    activity.lfoRead = {};
    activity.lfo3DepthRouted = false;

    for (const auto* matrix : matrices)
        for (const auto& route : matrix->routes)
        {
            if (route.source == modulation_source::none || route.destination == ModulationDestination::none)
                continue;
            const auto target = lfoOfControl (route.destination);
            if (target >= 0 && lfoOfSource (route.source) >= 0)
                activity.lfoControlsFixed[(size_t) target] = false;
        }

    for (size_t source = 0; source < lfos.size(); ++source)
        for (int target = 0; target < (int) lfos.size(); ++target)
            if (lfos[source].movesRate (target))
                activity.lfoControlsFixed[(size_t) target] = false;

    for (const auto& route : pitch.routes)
        if (route.source != modulation_source::none && route.destination == ModulationDestination::lfo3Depth)
            activity.lfo3DepthRouted = true;

    activity.lfoRead[0] = Inspector::hasActiveDestination (amp, ModulationDestination::lfo1Depth) &&
                          ! Inspector::hasActiveSource (amp, modulation_source::lfo1);
    for (const auto* filter : { matrices[2], matrices[3] })
        if (Inspector::hasActiveDestination (*filter, ModulationDestination::lfo2Depth) &&
            ! Inspector::hasActiveSource (*filter, modulation_source::lfo2))
            activity.lfoRead[1] = true;
    // The voice reads an LFO that swings its width, equaliser, amplitude or a controller form's target.
    for (size_t k = 0; k < lfos.size(); ++k)
        activity.lfoRead[k] = activity.lfoRead[k] || lfos[k].movesVoice();

    // A route into the controls of an LFO reads its source only when that LFO is read itself (LFO 3
    // may be read through its routed depth), so the readers spread along such routes until they stay.
    for (auto spreading = true; spreading;)
    {
        spreading = false;
        for (const auto* matrix : matrices)
            for (const auto& route : matrix->routes)
            {
                const auto source = lfoOfSource (route.source);
                if (source < 0 || activity.lfoRead[(size_t) source] || route.destination == ModulationDestination::none)
                    continue;

                const auto target = lfoOfControl (route.destination);
                if (target < 0 || isReadLfo (activity, target))
                {
                    activity.lfoRead[(size_t) source] = true;
                    spreading = true;
                }
            }

        // So does a swing of another LFO's rate in Hz.
        for (size_t source = 0; source < lfos.size(); ++source)
            for (int target = 0; target < (int) lfos.size(); ++target)
                if (! activity.lfoRead[source] && lfos[source].movesRate (target) && isReadLfo (activity, target))
                {
                    activity.lfoRead[source] = true;
                    spreading = true;
                }
    }
}
/** LFOs past the five move the voice; the five's rates they swing change block by block; one of the five
    whose value swings the rate of one past them runs, and is read. */
void inspectExtraLfoSwings (const ExtraLfoSet& set, ModulationActivity& activity) noexcept
{
    activity.lfosMoveVoice = true;
    for (int e = 0; e < std::min (set.numLfos, ExtraLfoSet::maxLfos); ++e)
    {
        const auto& extra = set.lfos[(size_t) e];
        for (size_t k = 0; k < activity.lfoActive.size(); ++k)
        {
            if (extra.rateSwingHz[k] != 0.0f)
                activity.lfoControlsFixed[k] = false;
            if (extra.rateSwingFromHz[k] != 0.0f && extra.isAudible())
                activity.lfoActive[k] = activity.lfoRead[k] = true;
        }
    }
}
} // namespace

void SamplerVoice::stop() noexcept
{
    if (! active)
        return;

    sustainedByPedal = false;
    heldByOwnPedal = false;
    sostenutoLatched = false;
    heldBySostenuto = false;
    shortFading = false;
    portamentoSource = false;

    for (auto& envelope : envelopes)
        if (envelope.isActive() && ! envelope.isReleasing())
            releaseWithOwnTime (envelope);
    if (volumeEnvelope.isActive() && ! volumeEnvelope.isReleasing())
        releaseWithOwnTime (volumeEnvelope);
    pointEnvelopes.release();
}

void SamplerVoice::stopWithShortFade() noexcept
{
    stopWithFade (shortFadeSeconds);
}

void SamplerVoice::stopWithFade (double seconds) noexcept
{
    if (! active)
        return;

    const auto fade = std::isfinite (seconds) ? std::clamp (seconds, shortestRelease, 100.0) : shortFadeSeconds;
    sustainedByPedal = false;
    heldByOwnPedal = false;
    sostenutoLatched = false;
    heldBySostenuto = false;
    portamentoSource = false;
    shortFading = true;

    for (auto& envelope : envelopes)
    {
        envelope.setClampedRelease (fade);
        if (envelope.isActive())
            envelope.enterRelease (fade);
    }
}

void SamplerVoice::stopAsRegionSays() noexcept
{
    const auto* playbackRegion = getRegion();
    if (playbackRegion == nullptr)
    {
        stopWithShortFade();
        return;
    }

    const auto& play = playbackRegion->region.play;
    if (play.offMode == sfz::RegionPlay::offNormal)
        stop();
    else if (play.offMode == sfz::RegionPlay::offTime)
    {
        // The fade takes the region's "off_shape" as its curve.
        for (auto& envelope : envelopes)
            envelope.setClampedReleaseShape (play.offShape);
        stopWithFade (play.offTimeSeconds);
    }
    else
        stopWithFade (fastOffSeconds);
}

void SamplerVoice::stopWithEnvelopeRelease() noexcept
{
    if (! active)
        return;

    const auto ampRelease = envelopes[ampEnvelope].getClampedSettings().release;
    sustainedByPedal = false;
    heldByOwnPedal = false;
    sostenutoLatched = false;
    heldBySostenuto = false;
    shortFading = false;
    portamentoSource = false;

    if (envelopes[ampEnvelope].isActive())
        envelopes[ampEnvelope].enterRelease (std::max (ampRelease, shortestRelease));

    if (envelopes[pitchEnvelope].isActive() && ! envelopes[pitchEnvelope].isReleasing())
        releaseWithOwnTime (envelopes[pitchEnvelope]);
    if (volumeEnvelope.isActive() && ! volumeEnvelope.isReleasing())
        releaseWithOwnTime (volumeEnvelope);
    pointEnvelopes.release();

    for (int k = regionFilterEnvelope1; k < numEnvelopes; ++k)
    {
        auto& envelope = envelopes[(size_t) k];
        envelope.setClampedRelease (ampRelease);
        if (envelope.isActive())
            envelope.enterRelease (std::max (ampRelease, shortestRelease));
    }
}

void SamplerVoice::reset() noexcept
{
    retriggerHandover = false;
    // The instrument's publisher keeps it until no voice holds it, so this never frees here.
    instrument.reset();
    regionIndex = -1;
    regionOwner = nullptr;
    ownedRegion = nullptr;
    ownedRegionIndex = -1;
    note = -1;
    velocity = 1;
    startModifiers = VoiceStartModifiers{};
    effectiveSource = nullptr;
    gainLeft = 0.0f;
    gainRight = 0.0f;

    clearRuntimeState();

    for (auto& lfo : lfos)
        lfo.reset();

    gainsInitialised = false;
    liveModifiersValid = false;
    parameterCacheValid = false;
    setActive (false);
    shortFading = false;
    preview = false;
    sustainedByPedal = false;
    heldByOwnPedal = false;
    sostenutoLatched = false;
    heldBySostenuto = false;
    portamentoSource = false;
    startedSinceReset = false;
}

ModulationActivity SamplerVoice::inspectModulationActivity (const VoiceStartModifiers& m) noexcept
{
    using Inspector = ModulationRouteInspector;
    const auto& amp = m.ampMatrix;
    const auto& pitch = m.pitchMatrix;
    const auto& filter1 = m.filterMatrices[0];
    const auto& filter2 = m.filterMatrices[1];

    ModulationActivity activity;
    activity.ampRoutesActive = Inspector::hasActiveRoutes (amp);
    activity.pitchRoutesActive = Inspector::hasActiveRoutes (pitch);
    activity.filter1RoutesActive = Inspector::hasActiveRoutes (filter1);
    activity.filter2RoutesActive = Inspector::hasActiveRoutes (filter2);
    activity.lfo2ControlMatrix = Inspector::targetsLfoControls (filter2, 1)   ? 1
                                 : Inspector::targetsLfoControls (filter1, 1) ? 0
                                                                              : -1;

    for (int k = 0; k < numLfos; ++k)
    {
        auto uses = Inspector::usesLfoSource (amp, k) || Inspector::usesLfoSource (pitch, k);
        if (k == 0)
            uses = uses || Inspector::targetsLfoControls (amp, 0);
        if (k == 2)
            uses = uses || Inspector::targetsLfoControls (pitch, 2);

        if (uses)
            activity.parametersFollowLfos = true;

        auto targeted = false;
        switch (k)
        {
            case 0:
                targeted = Inspector::targetsLfoControls (amp, 0);
                break;
            case 1:
                targeted = Inspector::targetsLfoControls (filter1, 1) || Inspector::targetsLfoControls (filter2, 1);
                break;
            case 2:
                targeted = Inspector::targetsLfoControls (pitch, 2);
                break;
            default:
                targeted = Inspector::targetsLfoControls (amp, k) || Inspector::targetsLfoControls (pitch, k) ||
                           Inspector::targetsLfoControls (filter1, k) || Inspector::targetsLfoControls (filter2, k);
                break;
        }

        const auto& lfo = m.lfos[(size_t) k];
        const auto movesVoice = lfo.movesVoice();
        activity.lfosMoveVoice = activity.lfosMoveVoice || movesVoice;
        activity.lfoActive[(size_t) k] = uses || targeted || movesVoice || Inspector::usesLfoSource (filter1, k) ||
                                         Inspector::usesLfoSource (filter2, k) || swingsARate (m.lfos, k);
    }

    inspectLfoReaders ({ &amp, &pitch, &filter1, &filter2 }, m.lfos, activity);
    if (const auto* extra = m.extraLfos.isEmpty() ? nullptr : ExtraLfoSets::find (m.extraLfos); extra != nullptr)
        inspectExtraLfoSwings (*extra, activity);

    return activity;
}
} // namespace velmora::engine
