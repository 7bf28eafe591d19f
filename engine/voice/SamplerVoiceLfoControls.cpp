#include "engine/voice/SamplerVoice.h"

namespace velmora::engine
{
void SamplerVoice::followLfos (const ControlKey& key) noexcept
{
    // Only the LFO values moved since the controls were prepared: every other result holds, and those
    // the LFOs reach come from the plan in the order the full preparation works them out.
    ++lfoFollows;
    auto& c = controls;
    const auto& plan = lfoPlan;

    if (plan.followsParameters())
    {
        c.rate = pitchRatioWith (lfoPlanTerms, plan.pitchCents (lfoValues));
        channelGainsWith (lfoPlanTerms, plan.volumeDb (lfoValues), plan.pan (lfoValues), c.targetLeft, c.targetRight);
        if (! key.preview && key.state != nullptr)
        {
            c.targetLeft *= c.layerGain;
            c.targetRight *= c.layerGain;
        }
        c.targetLeft *= releaseTriggerGain;
        c.targetRight *= releaseTriggerGain;
    }

    if (plan.movesCutoffs())
        c.groupModulation = plan.cutoffAmounts (lfoValues);

    c.lfoValues = lfoValues;
}
} // namespace velmora::engine
