#include "sfz/opcodes/SfzStandardFlexEnvelopeControllers.h"

#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/SfzStandardFlexEnvelopeReader.h"

#include <string_view>
#include <vector>

namespace velmora::sfz
{
namespace
{
using Reader = SfzStandardFlexEnvelopeReader;

bool has (const SfzBlock& block, std::string_view name)
{
    return block.lastIndexByName.find (name) != block.lastIndexByName.end();
}

/** A block names a controller form of some numbered envelope ("eg…_…_onccN"). */
bool statesEnvelopeControllers (const SfzBlock& block)
{
    for (const auto& opcode : block.opcodes)
    {
        const auto name = utf8BytesOf (opcode.name.text());
        if (name.substr (0, 2) == "eg" && name.find ("_oncc") != std::string_view::npos)
            return true;
    }
    return false;
}

/** The block as SFZ layers it: the opcodes of the levels above it first, so that its own come last. */
SfzBlock layered (const std::vector<const SfzBlock*>& levels, const SfzBlock& block)
{
    SfzBlock merged;
    merged.type = block.type;
    for (const auto* level : levels)
        if (level != nullptr)
            for (const auto& opcode : level->opcodes)
                merged.addOpcode (opcode.name.text(), opcode.value, opcode.lineNumber);
    for (const auto& opcode : block.opcodes)
        merged.addOpcode (opcode.name.text(), opcode.value, opcode.lineNumber);
    return merged;
}

/** The stage names of the SFZ v1 envelope a target plays on, by the stage a point's time becomes. */
const char* stageName (Reader::Stage stage)
{
    switch (stage)
    {
        case Reader::Stage::delay: return "delay";
        case Reader::Stage::attack: return "attack";
        case Reader::Stage::hold: return "hold";
        case Reader::Stage::decay1: return "decay";
        case Reader::Stage::release: return "release";
        case Reader::Stage::decay2:
        case Reader::Stage::none: break;
    }
    return nullptr;
}

struct Rewrite
{
    juce::String from, to;
    double value = 0.0;
};

/** A controller number after "_oncc", or -1. */
int controllerAfter (const juce::String& rest)
{
    if (! rest.startsWith ("_oncc") || rest.length() <= 5 || ! rest.substring (5).containsOnly ("0123456789"))
        return -1;
    return rest.substring (5).getIntValue();
}

/** Where a target's depth moves with a controller at note-on ("pitcheg_depth_onccN"), or null. */
const char* depthForm (Reader::Target target)
{
    switch (target)
    {
        case Reader::Target::pitch: return "pitcheg_depth";
        case Reader::Target::volume: return "brevont_volume_envelope_depth";
        case Reader::Target::cutoff: return "fileg_depth";
        case Reader::Target::amplitude: break;
    }
    return nullptr;
}

void collectRewrites (const SfzBlock& merged, const SfzBlock& block, Reader::Target target, const char* generator,
                      std::vector<Rewrite>& rewrites)
{
    const auto mapping = Reader::find (merged, target, FlexEnvelopeSettings{});
    if (! mapping)
        return;

    // The target's own controller forms ("eg01_pitch_oncc1"): its amount, so the depth, times the peak.
    const auto targetForm = mapping->prefix + Reader::targetName (target);
    if (const auto* depth = depthForm (target))
        for (const auto& opcode : block.opcodes)
        {
            const auto& name = opcode.name.text();
            const auto controller = name.startsWith (targetForm) ? controllerAfter (name.substring (targetForm.length())) : -1;
            const auto value = parseFiniteDouble (opcode.value.text());
            const auto to = juce::String (depth) + "_oncc" + juce::String (controller);
            if (controller >= 0 && value && ! has (block, utf8BytesOf (to)))
                rewrites.push_back ({ name, to, *value * mapping->peak });
        }
    if (generator == nullptr)
        return;

    for (const auto& opcode : block.opcodes)
    {
        const auto& name = opcode.name.text();
        if (! name.startsWith (mapping->prefix))
            continue;

        const auto rest = name.substring (mapping->prefix.length());
        const auto isTime = rest.startsWith ("time"), isLevel = rest.startsWith ("level");
        if (! isTime && ! isLevel)
            continue;
        const auto field = rest.substring (isTime ? 4 : 5);
        const auto digits = field.initialSectionContainingOnly ("0123456789");
        const auto controller = controllerAfter (field.substring (digits.length()));
        const auto value = parseFiniteDouble (opcode.value.text());
        if (digits.isEmpty() || controller < 0 || ! value)
            continue;

        const auto point = digits.getIntValue();
        juce::String stage;
        auto amount = *value;
        if (isTime && point < (int) mapping->timeStages.size())
        {
            if (const auto* s = stageName (mapping->timeStages[(std::size_t) point]))
                stage = s;
        }
        else if (isLevel && point == mapping->heldPoint && mapping->heldLevelAlone)
        {
            stage = "sustain";
            amount = 100.0 * *value / mapping->peak;
        }
        if (stage.isEmpty())
            continue;

        const auto to = juce::String (generator) + "_" + stage + "_oncc" + juce::String (controller);
        if (! has (block, utf8BytesOf (to)))
            rewrites.push_back ({ name, to, amount });
    }
}
} // namespace

void SfzStandardFlexEnvelopeControllers::apply (SfzDocument& document)
{
    const SfzBlock* global = nullptr;
    const SfzBlock* master = nullptr;
    const SfzBlock* group = nullptr;

    for (auto& block : document.blocks)
    {
        std::vector<const SfzBlock*> above;
        if (block.type == SfzHeaderType::global)
        {
            global = &block;
            master = group = nullptr;
        }
        else if (sfz_group_identity::isMasterBlock (block))
        {
            master = &block;
            group = nullptr;
            above = { global };
        }
        else if (block.type == SfzHeaderType::group)
        {
            group = &block;
            above = { global, master };
        }
        else if (block.type == SfzHeaderType::region)
            above = { global, master, group };
        else
            continue;

        if (! statesEnvelopeControllers (block))
            continue;

        const auto merged = layered (above, block);
        std::vector<Rewrite> rewrites;
        // Where the file's own SFZ v1 envelope takes the place (a depth, or stages of the level), the
        // flex envelope does not play there, and neither do its controllers.
        const auto depthOf = [&merged] (std::string_view name)
        {
            const auto found = merged.lastIndexByName.find (name);
            return found == merged.lastIndexByName.end()
                       ? 0.0
                       : parseFiniteDouble (merged.opcodes[found->second].value.text()).value_or (0.0);
        };
        if (depthOf ("pitcheg_depth") == 0.0)
            collectRewrites (merged, block, Reader::Target::pitch, "pitcheg", rewrites);
        if (depthOf ("fileg_depth") == 0.0)
            collectRewrites (merged, block, Reader::Target::cutoff, "fileg", rewrites);
        if (! Reader::statesAmplitudeStages (merged))
            collectRewrites (merged, block, Reader::Target::amplitude, "ampeg", rewrites);
        // The volume envelope's points have no stage forms of their own: only its depth moves.
        collectRewrites (merged, block, Reader::Target::volume, nullptr, rewrites);

        for (const auto& rewrite : rewrites)
        {
            block.removeOpcode (rewrite.from);
            block.setOpcode (rewrite.to, formatFixedTrimmed (rewrite.value, 6));
        }
    }
}
} // namespace velmora::sfz
