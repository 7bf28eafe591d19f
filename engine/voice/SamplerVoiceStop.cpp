#include "engine/voice/ModulationRouteInspector.h"
#include "engine/voice/SamplerVoice.h"

#include <algorithm>

namespace velmora::engine
{
namespace
{
constexpr double shortFadeSeconds = 0.01;
constexpr double shortestRelease = 0.001;

void releaseWithOwnTime (FlexEnvelope& envelope) noexcept
{
    envelope.enterRelease (std::max (envelope.getClampedSettings().release, shortestRelease));
}
} // namespace

void SamplerVoice::stop() noexcept
{
    if (! active)
        return;

    sustainedByPedal = false;
    shortFading = false;
    portamentoSource = false;

    for (auto& envelope : envelopes)
        if (envelope.isActive() && ! envelope.isReleasing())
            releaseWithOwnTime (envelope);
}

void SamplerVoice::stopWithShortFade() noexcept
{
    if (! active)
        return;

    sustainedByPedal = false;
    portamentoSource = false;
    shortFading = true;

    for (auto& envelope : envelopes)
    {
        envelope.setClampedRelease (shortFadeSeconds);
        if (envelope.isActive())
            envelope.enterRelease (shortFadeSeconds);
    }
}

void SamplerVoice::stopWithEnvelopeRelease() noexcept
{
    if (! active)
        return;

    const auto ampRelease = envelopes[ampEnvelope].getClampedSettings().release;
    sustainedByPedal = false;
    shortFading = false;
    portamentoSource = false;

    if (envelopes[ampEnvelope].isActive())
        envelopes[ampEnvelope].enterRelease (std::max (ampRelease, shortestRelease));

    if (envelopes[pitchEnvelope].isActive() && ! envelopes[pitchEnvelope].isReleasing())
        releaseWithOwnTime (envelopes[pitchEnvelope]);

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
    note = -1;
    velocity = 1;
    startModifiers = VoiceStartModifiers{};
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

        activity.lfoActive[(size_t) k] =
            uses || targeted || Inspector::usesLfoSource (filter1, k) || Inspector::usesLfoSource (filter2, k);
    }

    return activity;
}
} // namespace velmora::engine
