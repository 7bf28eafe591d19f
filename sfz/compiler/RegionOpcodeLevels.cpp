#include "sfz/compiler/RegionOpcodeLevels.h"

#include "sfz/opcodes/SfzEnvelopeGeneratorOpcodes.h"

namespace velmora::sfz::compiler_detail
{
namespace generators = envelope_generator_opcodes;

void applyBlockOpcodes (LevelMap& map, const SfzBlock& block)
{
    for (const auto& opcode : block.opcodes)
    {
        map[opcode.name] = opcode.value;

        // "key" is shorthand for all three, expanded where it stands so that a later "lokey" in the
        // same block still wins over it and an earlier one does not.
        if (opcode.name == "key")
        {
            SfzOpcodeReads::note (opcode.name);
            map["lokey"] = opcode.value;
            map["hikey"] = opcode.value;
            map["pitch_keycenter"] = opcode.value;
        }
    }
}

bool isCrossfadeOpcode (std::string_view name)
{
    const auto startsWith = [name] (std::string_view prefix) { return name.substr (0, prefix.size()) == prefix; };
    return name == "xf_cccurve" || startsWith ("xfin_locc") || startsWith ("xfin_hicc") || startsWith ("xfout_locc") ||
           startsWith ("xfout_hicc");
}

RegionOpcode classifyName (const juce::String& name)
{
    const auto text = viewOf (name);

    if (text == "key")
        return keyShorthand;

    for (std::size_t i = 0; i < regionOpcodeNames.size(); ++i)
        if (text == regionOpcodeNames[i])
            return static_cast<RegionOpcode> (i);

    if (isCrossfadeOpcode (text))
        return crossfadeOpcode;

    return generators::isEnvelopeGeneratorOpcode (text) ? envelopeGeneratorOpcode : otherOpcode;
}

RegionLevel RegionReader::read (const SfzBlock& block)
{
    RegionLevel level;

    for (const auto& opcode : block.opcodes)
    {
        const auto kind = names.get (opcode.name, [] (const juce::String& name) { return classifyName (name); });
        if (kind != otherOpcode)
            SfzOpcodeReads::note (opcode.name);

        if (kind < numRegionOpcodes)
        {
            level.values[kind] = &opcode.value.text();
        }
        else if (kind == keyShorthand)
        {
            level.values[lokeyOpcode] = &opcode.value.text();
            level.values[hikeyOpcode] = &opcode.value.text();
            level.values[pitchKeycenterOpcode] = &opcode.value.text();
        }
        else if (kind == crossfadeOpcode)
        {
            level.hasCrossfadeOpcodes = true;
        }
        else if (kind == envelopeGeneratorOpcode)
        {
            level.hasEnvelopeGeneratorOpcodes = true;
        }
    }

    return level;
}

void InheritedLevels::read (const LevelMap& control, const LevelMap& globalMap, const LevelMap& group,
                            const LevelMap* playedGlobal)
{
    for (std::size_t i = 0; i < regionOpcodeNames.size(); ++i)
    {
        global[i] = findIn (globalMap, regionOpcodeNames[i]);
        played[i] = playedGlobal != nullptr ? findIn (*playedGlobal, regionOpcodeNames[i]) : global[i];
        const auto* groupValue = findIn (group, regionOpcodeNames[i]);
        this->group[i] = groupValue;
        inner[i] = groupValue != nullptr ? groupValue : global[i];
    }

    defaultPath = valueIn (control, "default_path");

    crossfade = SfzBlock();
    crossfade.type = SfzHeaderType::region;
    crossfades.clear();

    // Every crossfade name starts with "xf", so only that slice of each sorted map needs looking at.
    for (const auto* map : { &globalMap, &group })
        for (auto it = map->lower_bound (std::string_view ("xf"));
             it != map->end() && viewOf (it->first).substr (0, 2) == "xf"; ++it)
            if (isCrossfadeOpcode (viewOf (it->first)))
                crossfade.setOpcode (it->first, it->second);
}
} // namespace velmora::sfz::compiler_detail
