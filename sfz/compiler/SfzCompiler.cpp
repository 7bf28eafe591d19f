#include "sfz/compiler/SfzCompiler.h"

#include "sfz/compiler/GroupSoundReader.h"
#include "sfz/compiler/RegionCcConditionReader.h"
#include "sfz/compiler/RegionFieldReader.h"
#include "sfz/compiler/RegionOpcodeLevels.h"
#include "sfz/compiler/SampleResolutions.h"
#include "sfz/compiler/play/RegionPlayReader.h"
#include "sfz/opcodes/SfzCcConditionTranslator.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/SfzMicrotuningOpcodeCodec.h"

#include <algorithm>
#include <optional>

namespace velmora::sfz
{
namespace
{
using namespace compiler_detail;

const juce::String unsupportedHeaderWarning ("Unsupported SFZ headers were ignored during import.\n");
const juce::String missingSampleWarning ("Some regions were skipped because they do not define a sample.\n");

juce::String groupIdFor (int groupOrdinal)
{
    // Before the first group header the ordinal is 0: an identity that addresses no group block, so the
    // region never takes a later block's settings.
    return groupOrdinal >= 1 ? sfz_group_identity::runtimeGroupPrefix + juce::String (groupOrdinal)
                             : juce::String (sfz_group_identity::beforeFirstGroupId);
}

// A file written for other players plays by SFZ's voice rules: a round robin counts the notes that reach
// each region, and "note_selfmask" (on unless the innermost level that states it says "off") keeps a
// softer note of a key from stopping a louder one. A file of this program that states the rules in its
// <global> reads the mask from the region alone (regionOnly): on its groups "note_selfmask" says what a
// repeated note does to its voice.
void readSfzVoiceRules (const LevelMap& global, const LevelMap& group, const SfzBlock& region, bool regionOnly,
                        RegionPlay& play)
{
    constexpr const char* selfmaskOpcode = "note_selfmask";
    juce::String word;
    if (region.hasOpcode (selfmaskOpcode))
        word = region.getLastOpcodeValue (selfmaskOpcode);
    else if (regionOnly)
        word = {};
    else if (const auto* value = findIn (group, selfmaskOpcode); value != nullptr)
        word = *value;
    else if (const auto* value = findIn (global, selfmaskOpcode); value != nullptr)
        word = *value;

    play.selfmaskByVelocity = ! word.trim().equalsIgnoreCase ("off");
    play.countsOwnSequence = true;
}
} // namespace

SfzCompiler::Result SfzCompiler::compile (const SfzDocument& document) const
{
    Result result;
    result.sourceFile = document.sourceFile;
    result.controllerStartValues = ControllerStartValues::read (document);

    const auto microtuning = SfzMicrotuningOpcodeCodec::read (document);
    const auto translation = SfzCcConditionTranslator().translate (document);

    LevelMap control, global, master, group;
    std::optional<LevelMap> firstGlobal; // once a later global header has started a scope of its own
    const auto layered = document.isWrittenForOtherPlayers();
    int globalOrdinal = 0;
    int groupOrdinal = 0;
    int regionOrdinal = 0;
    bool warnedUnsupportedHeader = false, warnedMissingSample = false;

    std::optional<GroupSound> groupSound;
    SampleResolutions samples (document.sourceFile);
    RegionReader regionReader;
    ReadValues values;
    InheritedLevels inherited;
    VelocityCurve inheritedCurve; // the group's (or its master's), else the global one
    bool inheritedIsCurrent = false;
    RegionPlayReader playReader (document);
    RegionPlayReader::Draft playDraft;

    // A region record is large, so growing the list by doubling would copy large instruments several
    // times over.
    const auto regionBlocks =
        (size_t) std::count_if (document.blocks.begin(), document.blocks.end(),
                                [] (const SfzBlock& b) { return b.type == SfzHeaderType::region; });
    result.regions.reserve (regionBlocks);
    result.structure.regions.reserve (regionBlocks);

    for (const auto& block : document.blocks)
    {
        switch (block.type)
        {
            case SfzHeaderType::unknown:
                // A master's opcodes apply to what follows it, up to the next master or global: it ends the
                // group before it, as in SFZ, and each group after it starts from its opcodes.
                if (sfz_group_identity::isMasterBlock (block))
                {
                    master.clear();
                    applyBlockOpcodes (master, block);
                    group = groupScopeOf (master);
                    groupSound.reset();
                    inheritedIsCurrent = false;
                    break;
                }

                // Controller curves are read with the regions' routes.
                if (ControllerCurves::isCurveHeader (block))
                    break;

                if (! warnedUnsupportedHeader)
                {
                    result.warnings << unsupportedHeaderWarning;
                    warnedUnsupportedHeader = true;
                }
                break;

            case SfzHeaderType::control:
                applyBlockOpcodes (control, block);
                inheritedIsCurrent = false;
                break;

            case SfzHeaderType::global:
                // In a file written for other players each global header starts a new global scope; the
                // global settings still play the first one's level and pan, which the regions' trims
                // take back out under a later one.
                if (layered && ++globalOrdinal > 1)
                {
                    if (! firstGlobal)
                        firstGlobal = global;
                    global.clear();
                }
                applyBlockOpcodes (global, block);
                master.clear();
                inheritedIsCurrent = false;
                break;

            case SfzHeaderType::group:
                group = groupScopeOf (master);
                applyBlockOpcodes (group, block);
                ++groupOrdinal;
                groupSound.reset();
                inheritedIsCurrent = false;
                break;

            case SfzHeaderType::region:
            {
                if (! inheritedIsCurrent)
                {
                    inherited.read (control, global, group, firstGlobal ? &*firstGlobal : nullptr);
                    inheritedCurve = readVelocityCurveFrom (group);
                    if (inheritedCurve.empty())
                        inheritedCurve = readVelocityCurveFrom (global);
                    playDraft = {};
                    playReader.applyOuterLevel (global, playDraft);
                    playReader.applyOuterLevel (group, playDraft);
                    inheritedIsCurrent = true;
                }

                const auto own = regionReader.read (block);
                const Levels levels{ inherited, own };
                const int blockIndex = regionOrdinal++;

                const auto* sample = levels.find (sampleOpcode);
                if (values.of (sample).isBlank())
                {
                    if (! warnedMissingSample)
                    {
                        result.warnings << missingSampleWarning;
                        warnedMissingSample = true;
                    }
                    break;
                }

                if (! groupSound)
                {
                    groupSound = readGroupSound (global, group,
                                                 document.isWrittenForOtherPlayers()
                                                     ? envelope_generator_opcodes::Shapes::otherPlayers
                                                     : envelope_generator_opcodes::Shapes::programCurves);
                    groupSound->groupId = groupIdFor (groupOrdinal);
                }

                const auto& resolved = samples.resolve (*sample, inherited.defaultPath);
                auto& region = result.regions.emplace_back();
                compileRegion (levels, values, resolved, *groupSound, document.otherPlayersLevelDb,
                               valueIn (global, sfzLayeringOpcode).trim().equalsIgnoreCase (sfzLayeringReplace),
                               region);
                if (document.isWrittenForOtherPlayers())
                {
                    readUnstatedLoopMode (levels, values, region);
                    // SFZ plays a release region as if its loop mode were "one_shot": its sample once to
                    // the end.
                    if (region.trigger == 1)
                        region.oneShot = true;
                }
                if (own.hasEnvelopeGeneratorOpcodes)
                    readEnvelopeGenerators (*groupSound, &block, region.ampEnvelope, region.filterEnvelopes[0],
                                            region.filters[0]);
                region.microtuning = microtuning;
                region.velocityCurve = readVelocityCurve (block);
                if (region.velocityCurve.empty())
                    region.velocityCurve = inheritedCurve;
                region.regionBlockIndex = blockIndex;
                readCcConditions (translation, blockIndex, block, levels, inherited, region,
                                  document.isWrittenForOtherPlayers());
                region.play = playReader.finish (playDraft, block);
                if (document.isWrittenForOtherPlayers())
                    readSfzVoiceRules (global, group, block, false, region.play);
                else if (valueIn (global, sfzVoiceRulesOpcode).trim().equalsIgnoreCase ("on"))
                    readSfzVoiceRules (global, group, block, true, region.play);

                result.structure.regions.push_back (makeRegionRow (region, levels, values,
                                                                   resolved.fileNameWithoutExtension,
                                                                   (int) result.regions.size() - 1));
                break;
            }

            default:
                break;
        }
    }

    result.structure.microtuning = microtuning;
    result.warnings << RegionPlayReader::describeKeyswitches (result.regions);
    return result;
}
} // namespace velmora::sfz
