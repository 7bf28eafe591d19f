#include "sfz/settings/ModeDefaults.h"

#include "fx/FxParameterTables.h"

#include <cmath>
#include <string_view>

namespace velmora::hardcoded_defaults
{
namespace
{
// Several shipped defaults sit a float step or two away from a round number. Saved instruments and
// defaults files carry these exact values, so they are spelled as steps from the round float rather
// than rounded off.
float floatStepsFrom (float value, int steps)
{
    const float direction = steps < 0 ? -INFINITY : INFINITY;
    for (int i = 0; i < std::abs (steps); ++i)
        value = std::nextafter (value, direction);
    return value;
}

const float sendLow = floatStepsFrom (0.2f, -1);  // 0.199999988
const float sendHalf = floatStepsFrom (0.5f, -1); // 0.49999997

// Parameter order of the reverb slot written below; a reordered table would silently shift them.
static_assert (std::string_view (fx::kReverbParameters[0].id) == "late_pre");
static_assert (std::string_view (fx::kReverbParameters[1].id) == "time");
static_assert (std::string_view (fx::kReverbParameters[2].id) == "damp");
static_assert (std::string_view (fx::kReverbParameters[3].id) == "diff");
static_assert (std::string_view (fx::kReverbParameters[4].id) == "mod");
static_assert (std::string_view (fx::kReverbParameters[5].id) == "mix");

void applyToneGroup (GroupRuntimeSettings& group)
{
    group.volumeDb = -6.0;

    group.ampEnvelope.decay1 = 12.53598594665527;
    group.ampEnvelope.release = 0.0767168253660202;

    group.filterEnvelopes[0].decay1 = 7.293570995330811;
    group.filterEnvelopes[0].release = 0.0767168253660202;
    group.filterEnvelopes[1].decay1 = 7.293572902679443;
    group.filterEnvelopes[1].release = 0.0767168253660202;

    group.filters[0].cutoff = 350.0;

    group.ampMatrix.routes[0] = { modulation_source::velocity, ModulationDestination::volume,
                                  static_cast<double> (0.495f) };

    // The mod wheel and aftertouch both add vibrato (LFO 3 on pitch).
    const double vibratoDepth = 0.04666674137115479;
    group.pitchMatrix.routes[0] = { modulation_source::modulationWheel, ModulationDestination::lfo3Depth,
                                    vibratoDepth };
    group.pitchMatrix.routes[1] = { modulation_source::channelAftertouch, ModulationDestination::lfo3Depth,
                                    vibratoDepth };
}

void applyDrumNote (GroupRuntimeSettings& group)
{
    group.trigger = 4; // one-shot: a drum hit plays to the end of its sample
    group.sends[0] = sendLow;

    group.ampEnvelope.decay1 = 1.0;
    group.ampEnvelope.release = static_cast<double> (0.05f);

    group.filterEnvelopes[0].decay1 = 1.031670570373535;
    group.filterEnvelopes[0].release = 0.04997594282031059;

    group.filters[0].cutoff = 500.0;

    group.ampMatrix.routes[0] = { modulation_source::velocity, ModulationDestination::volume, 1.0 };
}

GroupRuntimeSettings makeGroup (bool isDrums)
{
    GroupRuntimeSettings group;
    group.ampEnvelopeOverride = true;
    group.filterEnvelopeOverride = true;

    group.filters[0].type = 1; // low-pass 2-pole
    group.filters[0].depth = 3600.0;
    group.filterMatrices[0].routes[0] = { modulation_source::velocity, ModulationDestination::filter1EnvelopeDepth,
                                          1.0 };

    if (isDrums)
        applyDrumNote (group);
    else
        applyToneGroup (group);

    // The sustains stay at full level, so the decay times take effect only once a user lowers one.
    group.ampEnvelope.sustain2 = group.ampEnvelope.sustain1;
    group.filterEnvelopes[0].sustain2 = group.filterEnvelopes[0].sustain1;
    if (! isDrums)
        group.filterEnvelopes[1].sustain2 = group.filterEnvelopes[1].sustain1;

    return group;
}

fx::FxState makeFx (bool isDrums)
{
    fx::FxState state;
    auto& reverb = state.slots[static_cast<std::size_t> (fx::FxState::slotIndex (fx::RackType::send, 0))];
    reverb.type = fx::EffectType::reverb;
    reverb.enabled = true;
    reverb.amount = 0.2f;

    reverb.params[0] = floatStepsFrom (50.0f, -1);                // predelay ms, 49.9999962
    reverb.params[1] = isDrums ? 1.5f : floatStepsFrom (3.3f, 2); // time s, 3.30000043 in tone
    reverb.params[2] = isDrums ? 0.25f : 0.35f;                   // damping
    reverb.params[3] = 0.5f;                                      // diffusion
    reverb.params[4] = isDrums ? 0.0f : 0.2f;                     // modulation
    reverb.params[5] = 100.0f;                                    // mix %
    return state;
}

std::map<int, std::array<float, GroupRuntimeSettings::numSends>> makeDrumNoteSends()
{
    enum class Level
    {
        dry,
        low,
        half,
        full
    };

    struct NoteRange
    {
        int firstNote;
        int lastNote;
        Level send1;
    };

    // Over the General MIDI kit: kicks dry, snares and toms fully into the reverb, clap and cowbell at
    // half, hi-hats and cymbals low; below the kit low, above it half.
    static constexpr NoteRange ranges[]{
        { 0, 34, Level::low },    { 35, 36, Level::dry }, { 37, 38, Level::full }, { 39, 39, Level::half },
        { 40, 41, Level::full },  { 42, 42, Level::low }, { 43, 43, Level::full }, { 44, 44, Level::low },
        { 45, 45, Level::full },  { 46, 46, Level::low }, { 47, 48, Level::full }, { 49, 49, Level::low },
        { 50, 50, Level::full },  { 51, 55, Level::low }, { 56, 56, Level::half }, { 57, 59, Level::low },
        { 60, 127, Level::half },
    };

    auto levelValue = [] (Level level)
    {
        switch (level)
        {
            case Level::low:
                return sendLow;
            case Level::half:
                return sendHalf;
            case Level::full:
                return 1.0f;
            case Level::dry:
                break;
        }
        return 0.0f;
    };

    std::map<int, std::array<float, GroupRuntimeSettings::numSends>> sends;
    for (const auto& range : ranges)
        for (int note = range.firstNote; note <= range.lastNote; ++note)
            sends[note] = { levelValue (range.send1), 0.0f, 0.0f, 0.0f };

    return sends;
}
} // namespace

ModeDefaults makeForMode (InstrumentPlaybackMode mode)
{
    const bool isDrums = mode == InstrumentPlaybackMode::drums;

    ModeDefaults defaults;
    defaults.group = makeGroup (isDrums);
    defaults.fx = makeFx (isDrums);
    if (isDrums)
        defaults.drumNoteSends = makeDrumNoteSends();
    return defaults;
}
} // namespace velmora::hardcoded_defaults
