#include "sfz/opcodes/SfzStandardLfoTranslator.h"

#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/opcodes/SfzModulationOpcodeNames.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velmora::sfz
{
namespace
{
struct Family
{
    std::string_view prefix;   // "pitchlfo_"
    const char* numbered;      // "lfo03"
    const char* depthTarget;   // "pitch": the numbered LFO's target that the depth stands for
};

constexpr std::array<Family, 3> families{ { { "amplfo_", "lfo01", "volume" },
                                            { "fillfo_", "lfo02", "cutoff" },
                                            { "pitchlfo_", "lfo03", "pitch" } } };

constexpr int highestControllerNumber = 130;
constexpr const char* sineWave = "1";
constexpr const char* lfo1VolumePrefix = "lfo01_volume";

bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}

// The controller number after a stem ("depthcc", "depth_oncc"), or -1 when the rest is not one.
int controllerAfter (std::string_view rest, std::string_view stem)
{
    if (! startsWith (rest, stem) || rest.size() == stem.size() || rest.size() - stem.size() > 3)
        return -1;

    auto number = 0;
    for (const auto digit : rest.substr (stem.size()))
    {
        if (digit < '0' || digit > '9')
            return -1;
        number = number * 10 + (digit - '0');
    }

    return number <= highestControllerNumber ? number : -1;
}

// The numbered name of one per-section opcode (without the family's prefix), or empty.
juce::String numberedName (const Family& family, std::string_view rest)
{
    const juce::String lfo (family.numbered);
    for (const auto* plain : { "freq", "delay", "fade" })
        if (rest == plain)
            return lfo + "_" + plain;

    if (rest == "depth")
        return lfo + "_" + family.depthTarget;

    for (const auto* stem : { "depthcc", "depth_oncc" })
        if (const auto controller = controllerAfter (rest, stem); controller >= 0)
            return lfo + "_" + family.depthTarget + "_oncc" + juce::String (controller);

    for (const auto* stem : { "freqcc", "freq_oncc" })
        if (const auto controller = controllerAfter (rest, stem); controller >= 0)
            return lfo + "_freq_oncc" + juce::String (controller);

    return {};
}
} // namespace

std::optional<SfzBlock> SfzStandardLfoTranslator::withNumberedLfos (const SfzBlock& block)
{
    std::optional<SfzBlock> translated;
    std::array<bool, families.size()> familyUsed{};

    for (const auto& opcode : block.opcodes)
    {
        const auto name = opcode.name.text();
        const auto bytes = std::string_view (name.toRawUTF8(), name.getNumBytesAsUTF8());

        for (std::size_t f = 0; f < families.size(); ++f)
        {
            const auto& family = families[f];
            if (! startsWith (bytes, family.prefix))
                continue;

            const auto target = numberedName (family, bytes.substr (family.prefix.size()));
            if (target.isEmpty())
                continue;

            SfzOpcodeReads::note (bytes);
            familyUsed[f] = true;

            // Later occurrences of a name come later in the list, so the last one wins as it does in
            // the block; a numbered opcode the block itself states is never replaced.
            if (block.hasOpcode (target))
                continue;

            if (! translated)
                translated = block;
            translated->setOpcode (target, opcode.value);
        }
    }

    // The per-section LFOs are sines: an LFO they stand in for takes that wave unless the block names one.
    if (translated)
        for (std::size_t f = 0; f < families.size(); ++f)
            if (familyUsed[f])
                if (const auto wave = juce::String (families[f].numbered) + "_wave"; ! block.hasOpcode (wave))
                    translated->setOpcode (wave, SfzOpcodeText (juce::String (sineWave)));

    // Other players' LFO 1 swings the volume by its depth in dB either way.
    const auto& read = translated ? *translated : block;
    const auto movesVolume = std::any_of (read.opcodes.begin(), read.opcodes.end(),
                                          [] (const SfzOpcode& opcode)
                                          { return opcode.name.text().startsWith (lfo1VolumePrefix); });
    if (movesVolume && ! block.hasOpcode (modulation_opcodes::lfo1VolumeDecibelsOpcode))
    {
        if (! translated)
            translated = block;
        translated->setOpcode (modulation_opcodes::lfo1VolumeDecibelsOpcode, "1");
    }

    return translated;
}
} // namespace velmora::sfz
