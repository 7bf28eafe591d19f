#include "sfz/opcodes/SfzModulationOpcodeMapper.h"

#include "sfz/document/SfzControllerSuffix.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
#include "sfz/opcodes/SfzExtraLfoOpcodes.h"
#include "sfz/opcodes/SfzLfoControllerFormCodec.h"
#include "sfz/opcodes/SfzModulationOpcodeNames.h"
#include "sfz/opcodes/SfzModulationStandardOpcodeMapper.h"
#include "sfz/document/SfzOpcodeNumberFormat.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::sfz
{
namespace names = modulation_opcodes;

namespace
{
constexpr double routeThreshold = 0.0001;
constexpr int highestControllerNumber = 130;

// Modulation opcodes a block can hold from an earlier save or from another program's file. Also the
// per-section LFO forms ("amplfo_depth"...) that this program never writes: an imported group's old
// LFO settings must not survive beside the numbered LFOs that replace them.
constexpr auto fixedClearList = std::to_array<const char*> ({
    "amp_veltrack",
    "fil_veltrack",
    "fil2_veltrack",
    "pitch_veltrack",
    "amp_keytrack",
    "pan_keytrack",
    "fil_keytrack",
    "fil2_keytrack",
    "pitch_keytrack",
    "amp_keycenter",
    "pan_keycenter",
    "fil_keycenter",
    "fil2_keycenter",

    "amplfo_depth",
    "fillfo_depth",
    "fillfo_depth2",
    "pitchlfo_depth",
    "amplfo_freq",
    "amplfo_delay",
    "amplfo_fade",
    "fillfo_freq",
    "fillfo_delay",
    "fillfo_fade",
    "pitchlfo_freq",
    "pitchlfo_delay",
    "pitchlfo_fade",

    "lfo01_freq",
    "lfo01_delay",
    "lfo01_fade",
    "lfo01_volume",
    "lfo01_pan",

    "lfo02_freq",
    "lfo02_delay",
    "lfo02_fade",
    "lfo02_cutoff",
    "lfo02_cutoff2",
    "lfo02_resonance",
    "lfo02_resonance2",

    "lfo03_freq",
    "lfo03_delay",
    "lfo03_fade",
    "lfo03_pitch",

    "lfo04_freq",
    "lfo04_delay",
    "lfo04_fade",
    "lfo04_volume",
    "lfo04_pan",
    "lfo04_cutoff",
    "lfo04_cutoff2",
    "lfo04_resonance",
    "lfo04_resonance2",
    "lfo04_pitch",

    "lfo05_freq",
    "lfo05_delay",
    "lfo05_fade",
    "lfo05_volume",
    "lfo05_pan",
    "lfo05_cutoff",
    "lfo05_cutoff2",
    "lfo05_resonance",
    "lfo05_resonance2",
    "lfo05_pitch",

    "lfo01_wave",
    "lfo02_wave",
    "lfo03_wave",
    "lfo04_wave",
    "lfo05_wave",

    "amplfo_depthchanaft",
    "amplfo_freqchanaft",
    "cutoff_chanaft",
    "cutoff2_chanaft",
    "fillfo_depthchanaft",
    "fillfo_freqchanaft",
    "pitchlfo_depthchanaft",
    "pitchlfo_freqchanaft",
    "lfo01_volume_oncc129",
    "lfo01_freq_oncc129",
    "lfo02_cutoff_oncc129",
    "lfo02_cutoff2_oncc129",
    "lfo02_freq_oncc129",
    "lfo03_pitch_oncc129",
    "lfo03_freq_oncc129",
    names::lfo1VolumeDecibelsOpcode,
});
static_assert (fixedClearList.size() == 83);

// Opcodes followed by a controller number.
constexpr auto controllerClearPrefixes = std::to_array<const char*> ({
    "gain_cc",
    "pan_cc",
    "volume_oncc",
    "pan_oncc",
    "amplfo_depthcc",
    "amplfo_freqcc",
    "cutoff_cc",
    "resonance_cc",
    "cutoff2_cc",
    "resonance2_cc",
    "cutoff_oncc",
    "resonance_oncc",
    "cutoff2_oncc",
    "resonance2_oncc",
    "fillfo_depthcc",
    "fillfo_freqcc",
    "pitch_oncc",
    "pitchlfo_depthcc",
    "pitchlfo_freqcc",
    "pitchlfo_depth_oncc",
    "pitchlfo_freq_oncc",
    "lfo01_volume_oncc",
    "lfo01_freq_oncc",
    "lfo02_cutoff_oncc",
    "lfo02_cutoff2_oncc",
    "lfo02_freq_oncc",
    "brevont_lfo02_cutoff_depth_oncc",
    "brevont_lfo02_cutoff2_depth_oncc",
    "lfo03_pitch_oncc",
    "lfo03_freq_oncc",
    "lfo04_volume_oncc",
    "lfo04_pan_oncc",
    "lfo04_cutoff_oncc",
    "lfo04_cutoff2_oncc",
    "lfo04_resonance_oncc",
    "lfo04_resonance2_oncc",
    "lfo04_pitch_oncc",
    "lfo04_freq_oncc",
    "lfo05_volume_oncc",
    "lfo05_pan_oncc",
    "lfo05_cutoff_oncc",
    "lfo05_cutoff2_oncc",
    "lfo05_resonance_oncc",
    "lfo05_resonance2_oncc",
    "lfo05_pitch_oncc",
    "lfo05_freq_oncc",
});
static_assert (controllerClearPrefixes.size() == 46);

constexpr int numFlexEnvelopes = 4;

// LfoSettings::waveform to the SFZ wave number; a waveform outside the table is written as a sine.
constexpr std::array<int, 9> sfzWaveByWaveform{ 1, 6, 3, 1, 0, 2, 4, 5, 12 };
constexpr int sineWave = 1;

bool startsWith (std::string_view name, std::string_view prefix) noexcept
{
    return name.substr (0, prefix.size()) == prefix;
}

// The names a save clears from a group before writing its modulation, built once: the fixed names and
// the LFO-to-LFO routes exactly, the controller families as the stem before the controller number.
// Names in a block are lower case, so they are compared on their bytes.
struct ClearNames
{
    std::vector<std::string> exact;
    std::vector<std::string> controllerStems;
    std::vector<std::string> envelopePrefixes;

    static bool contains (const std::vector<std::string>& sorted, std::string_view name)
    {
        const auto found = std::lower_bound (sorted.begin(), sorted.end(), name,
                                             [] (const std::string& a, std::string_view b) { return a < b; });
        return found != sorted.end() && *found == name;
    }

    ClearNames()
    {
        const auto bytes = [] (const juce::String& name) { return std::string (utf8BytesOf (name)); };

        exact.assign (fixedClearList.begin(), fixedClearList.end());
        controllerStems.assign (controllerClearPrefixes.begin(), controllerClearPrefixes.end());

        for (int source = 0; source < names::numLfos; ++source)
        {
            for (int target = 0; target < names::numLfos; ++target)
            {
                const auto rateOpcode = names::lfoRateModulationOpcode (source, target);
                exact.push_back (bytes (rateOpcode));
                exact.push_back (bytes (names::lfoDepthModulationOpcode (source, target)));
                exact.push_back (bytes (names::lfoRateSwingHzOpcode (source, target)));
                controllerStems.push_back (bytes (rateOpcode + "_oncc"));
            }
        }

        for (int envelope = 1; envelope <= numFlexEnvelopes; ++envelope)
            envelopePrefixes.push_back (bytes (SfzFlexEnvelopeOpcodeCodec::prefix (envelope)));

        std::sort (exact.begin(), exact.end());
        std::sort (controllerStems.begin(), controllerStems.end());
    }

    // A stem followed by a controller number in its canonical spelling ("7" and "0", not "07").
    bool isControllerForm (std::string_view name) const
    {
        auto digits = name.size();
        while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
            --digits;

        const auto number = name.substr (digits);
        if (number.empty() || number.size() > 3 || (number.size() > 1 && number.front() == '0'))
            return false;

        auto value = 0;
        for (const auto digit : number)
            value = value * 10 + (digit - '0');

        return value <= highestControllerNumber && contains (controllerStems, name.substr (0, digits));
    }

    // The envelopes' controller opcodes; the envelopes themselves were written before and stay.
    bool isEnvelopeControllerForm (std::string_view name) const
    {
        return name.find ("_oncc") != std::string_view::npos &&
               std::any_of (envelopePrefixes.begin(), envelopePrefixes.end(),
                            [name] (const std::string& prefix) { return startsWith (name, prefix); });
    }

    bool isCleared (std::string_view name) const
    {
        return contains (exact, name) || startsWith (name, names::portamentoTimeModulationPrefix) ||
               isControllerForm (name) || isEnvelopeControllerForm (name);
    }
};

const ClearNames& clearNames()
{
    static const ClearNames instance;
    return instance;
}

// An LFO counts as used as soon as a route names it as source or modulates its depth or rate, in the
// matrices that offer it: the test looks at no depth, so an LFO being set up keeps its parameters.
bool isLfoUsed (const GroupRuntimeSettings& settings, int lfoIndex)
{
    const auto source = names::lfoSources[(size_t) lfoIndex];
    const auto depthDestination = names::lfoDepthDestinations[(size_t) lfoIndex];
    const auto rateDestination = names::lfoRateDestinations[(size_t) lfoIndex];

    const auto matrixUses = [&] (const ModulationMatrix& matrix)
    {
        return std::any_of (matrix.routes.begin(), matrix.routes.end(),
                            [&] (const ModulationRoute& route) {
                                return route.source == source || route.destination == depthDestination ||
                                       route.destination == rateDestination;
                            });
    };

    switch (lfoIndex)
    {
        case 0:
            return matrixUses (settings.ampMatrix);
        case 1:
            return matrixUses (settings.filterMatrices[0]) || matrixUses (settings.filterMatrices[1]);
        case 2:
            return matrixUses (settings.pitchMatrix);
        default:
            return matrixUses (settings.ampMatrix) || matrixUses (settings.filterMatrices[0]) ||
                   matrixUses (settings.filterMatrices[1]) || matrixUses (settings.pitchMatrix);
    }
}

// An LFO nothing uses yet still keeps what the user set on it: its parameters go out once they differ
// from a fresh LFO's, so that an LFO set up before its route is drawn comes back as it was left.
bool isLfoSetUp (const LfoSettings& lfo)
{
    auto plain = lfo;
    plain.freeRunning = false; // the trigger opcode carries this one whether or not the LFO is used
    return ! (plain == LfoSettings{});
}

void writeLfoParameters (SfzBlock& block, int lfoIndex, const LfoSettings& lfo)
{
    const auto prefix = names::lfoPrefix (lfoIndex);
    SfzModulationOpcodeMapper::writeLfoShape (block, prefix, lfo);
    SfzLfoControllerFormCodec::write (block, lfoIndex, lfo);
    SfzModulationOpcodeMapper::writeLfoVoiceAmounts (block, prefix, lfo);
    for (int target = 0; target < LfoSettings::numRateTargets; ++target)
        if (const auto hz = lfo.rateSwingHz[(size_t) target]; hz != 0.0f)
            block.setOpcode (names::lfoRateSwingHzOpcode (lfoIndex, target),
                             formatModulationOpcodeNumber (static_cast<double> (hz), 6));
}
} // namespace

juce::String SfzModulationOpcodeMapper::formatDepth (double depth)
{
    return formatModulationDepthPercent (depth);
}

juce::String SfzModulationOpcodeMapper::formatDouble (double value, int decimals)
{
    return formatModulationOpcodeNumber (value, decimals);
}

juce::String SfzModulationOpcodeMapper::getLfoStandardPrefix (int lfoIndex)
{
    return names::lfoPrefix (lfoIndex);
}

juce::String SfzModulationOpcodeMapper::getLfoTriggerOpcode (int lfoIndex)
{
    return names::lfoTriggerOpcode (lfoIndex);
}

void SfzModulationOpcodeMapper::writeLfoShape (SfzBlock& block, const juce::String& prefix, const LfoSettings& lfo)
{
    block.setOpcode (prefix + names::lfoFrequencySuffix,
                     formatModulationOpcodeNumber (static_cast<double> (lfo.frequency), 3));
    block.setOpcode (prefix + names::lfoDelaySuffix, formatModulationOpcodeNumber (static_cast<double> (lfo.delay), 6));
    block.setOpcode (prefix + names::lfoFadeSuffix, formatModulationOpcodeNumber (static_cast<double> (lfo.attack), 6));
    writeWave (block, prefix, lfo);
    writePolarity (block, prefix, lfo);

    // Written only when set, so that files saved before these existed save as they did.
    if (lfo.phase != 0.0f)
        block.setOpcode (prefix + names::lfoPhaseSuffix, formatModulationOpcodeNumber (static_cast<double> (lfo.phase), 6));
    if (lfo.count > 0)
        block.setOpcode (prefix + names::lfoCountSuffix, juce::String (lfo.count));
    if (lfo.waveform == LfoSettings::stepsWaveform && lfo.numSteps > 0)
    {
        block.setOpcode (prefix + names::lfoStepsSuffix, juce::String (lfo.numSteps));
        for (int s = 0; s < std::min (lfo.numSteps, LfoSettings::maxSteps); ++s)
            block.setOpcode (prefix + names::lfoStepSuffix + juce::String (s + 1).paddedLeft ('0', 2),
                             formatModulationOpcodeNumber (100.0 * (double) lfo.steps[(size_t) s], 6));
        if (lfo.smoothPercent != 0.0f)
            block.setOpcode (prefix + names::lfoSmoothSuffix,
                             formatModulationOpcodeNumber ((double) lfo.smoothPercent, 6));
    }
}

void SfzModulationOpcodeMapper::writeLfoVoiceAmounts (SfzBlock& block, const juce::String& prefix, const LfoSettings& lfo)
{
    const auto setIfMoved = [&] (const juce::String& name, float value)
    {
        if (value != 0.0f)
            block.setOpcode (name, formatModulationOpcodeNumber (static_cast<double> (value), 6));
    };
    setIfMoved (prefix + names::lfoWidthSuffix, lfo.widthPercent);
    for (int b = 0; b < LfoSettings::numEqBands; ++b)
    {
        setIfMoved (prefix + names::lfoEqSuffix (b, "gain"), lfo.eqGainDb[(size_t) b]);
        setIfMoved (prefix + names::lfoEqSuffix (b, "freq"), lfo.eqFrequencyHz[(size_t) b]);
        setIfMoved (prefix + names::lfoEqSuffix (b, "bw"), lfo.eqBandwidthOctaves[(size_t) b]);
    }
}

void SfzModulationOpcodeMapper::writeStandardLfoWave (SfzBlock& block, int lfoIndex, const LfoSettings& lfo)
{
    writeWave (block, names::lfoPrefix (lfoIndex), lfo);
}

void SfzModulationOpcodeMapper::writeWave (SfzBlock& block, const juce::String& prefix, const LfoSettings& lfo)
{
    const auto wave = lfo.waveform >= 0 && lfo.waveform < (int) sfzWaveByWaveform.size()
                          ? sfzWaveByWaveform[(size_t) lfo.waveform]
                          : sineWave;
    block.setOpcode (prefix + names::lfoWaveSuffix, juce::String (wave));
}

void SfzModulationOpcodeMapper::writeStandardLfoPolarity (SfzBlock& block, int lfoIndex, const LfoSettings& lfo)
{
    writePolarity (block, names::lfoPrefix (lfoIndex), lfo);
}

void SfzModulationOpcodeMapper::writePolarity (SfzBlock& block, const juce::String& prefix, const LfoSettings& lfo)
{
    // Scale and offset map the LFO's -1..1 output: 1 and 0 keep it bipolar, 0.5 and 0.5 give 0..1.
    block.setOpcode (prefix + names::lfoScaleSuffix, lfo.bipolar ? "1" : "0.5");
    block.setOpcode (prefix + names::lfoOffsetSuffix, lfo.bipolar ? "0" : "0.5");
}

void SfzModulationOpcodeMapper::collectOpcodeRange (const SfzBlock& block, const juce::String& prefix,
                                                    juce::StringArray& names)
{
    for (const auto& opcode : block.opcodes)
    {
        if (! opcode.name.text().startsWithIgnoreCase (prefix))
            continue;

        // Only the canonical spelling counts: "7" and "0", not "07".
        const auto value = parseControllerSuffix (opcode.name, prefix, highestControllerNumber);
        if (value.has_value() && juce::String (*value) == opcode.name.text().substring (prefix.length()))
            names.addIfNotAlreadyThere (opcode.name);
    }
}

void SfzModulationOpcodeMapper::readPortamentoTimeOpcode (const SfzBlock& block, const juce::String& name,
                                                          ModulationMatrix& matrix, int source)
{
    if (! block.hasOpcode (name))
        return;

    // Non-finite values count as not parsing: they would pass every clamp into the voices.
    const auto value = parseFiniteDouble (block.getLastOpcodeValue (name));
    if (! value)
        return;

    const auto depth = *value / 100.0;
    if (! (std::abs (depth) > routeThreshold))
        return;

    for (auto& route : matrix.routes)
    {
        if (route.source == modulation_source::none || route.destination == ModulationDestination::none)
        {
            route = { source, ModulationDestination::portamentoTime, std::clamp (depth, -1.0, 1.0) };
            return;
        }
    }
}

void SfzModulationOpcodeMapper::writeToBlock (SfzBlock& block, const GroupRuntimeSettings& settings)
{
    // Also the glide time's modulation opcodes: each route writes its own again below.
    const auto& cleared = clearNames();
    block.removeOpcodesIf ([&cleared] (std::string_view name) { return cleared.isCleared (name); });

    for (int lfoIndex = 0; lfoIndex < names::numLfos; ++lfoIndex)
    {
        const auto trigger = names::lfoTriggerOpcode (lfoIndex);
        if (settings.lfos[(size_t) lfoIndex].freeRunning)
            block.setOpcode (trigger, names::lfoFreeRunningValue);
        else
            block.removeOpcode (trigger);
    }

    for (int lfoIndex = 0; lfoIndex < names::numLfos; ++lfoIndex)
        if (isLfoUsed (settings, lfoIndex) || isLfoSetUp (settings.lfos[(size_t) lfoIndex]))
            writeLfoParameters (block, lfoIndex, settings.lfos[(size_t) lfoIndex]);

    if (settings.lfo1VolumeInDecibels)
        block.setOpcode (names::lfo1VolumeDecibelsOpcode, "1");
    SfzExtraLfoOpcodes::write (block, settings.extraLfos);

    SfzModulationStandardOpcodeMapper::writeMatrix (block, settings.ampMatrix, settings, false, -1);
    SfzModulationStandardOpcodeMapper::writeMatrix (block, settings.filterMatrices[0], settings, false, 0);
    SfzModulationStandardOpcodeMapper::writeMatrix (block, settings.filterMatrices[1], settings, false, 1);
    SfzModulationStandardOpcodeMapper::writeMatrix (block, settings.pitchMatrix, settings, true, -1);

    const juce::String prefix (names::portamentoTimeModulationPrefix);
    for (const auto& route : settings.pitchMatrix.routes)
    {
        if (route.destination != ModulationDestination::portamentoTime || route.source == modulation_source::none ||
            ! (std::abs (route.depth) > routeThreshold))
            continue;

        if (const auto suffix = names::portamentoTimeSourceSuffix (route.source); suffix.isNotEmpty())
            block.setOpcode (prefix + suffix, formatDepth (route.depth));
    }

    // The group's own velocity depth of the glide time replaces what a velocity route wrote.
    if (std::abs (settings.portamentoVelocityTimeDepth) > routeThreshold)
        block.setOpcode (prefix + names::portamentoTimeVelocitySuffix,
                         formatDepth (settings.portamentoVelocityTimeDepth));
}

SfzModulationControllerIndex::SfzModulationControllerIndex (const SfzBlock& block)
{
    std::array<bool, numControllers> isPresent{};

    for (const auto& opcode : block.opcodes)
    {
        auto found = opcode.name.text().lastIndexOf ("_oncc");
        auto markerLength = 5;
        if (found < 0)
        {
            found = opcode.name.text().lastIndexOf ("_cc");
            markerLength = 3;
        }

        if (found < 0)
            continue;

        // Leading zeros are allowed here: "cutoff_cc007" names controller 7.
        const auto marker = opcode.name.text().substring (0, found + markerLength);
        if (const auto value = parseControllerSuffix (opcode.name, marker, highestControllerNumber))
            isPresent[(size_t) *value] = true;
    }

    for (int controller = 0; controller < numControllers; ++controller)
        if (isPresent[(size_t) controller])
            controllers[(size_t) count++] = controller;
}
} // namespace velmora::sfz
