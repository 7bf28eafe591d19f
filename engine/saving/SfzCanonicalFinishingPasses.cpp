#include "engine/saving/SfzCanonicalFinishingPasses.h"

#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/SfzRuntimeOpcodeNames.h"
#include "sfz/opcodes/SfzRuntimeOpcodeValues.h"

#include <algorithm>
#include <vector>

namespace velmora::engine::canonical_finishing
{
namespace
{
using sfz::SfzBlock;
using sfz::SfzHeaderType;

bool isOneShotWord (const juce::String& value)
{
    return value == "one_shot" || value == "oneshot";
}

bool holdsOneShotWord (const SfzBlock& block, const sfz::SfzOpcodeIndex::RegisteredName& name)
{
    const auto* opcode = block.findLastOpcode (name);
    if (opcode == nullptr)
        return false;

    // Lower-casing keeps the number of characters, so only a text as long as a one-shot word is lowered.
    const auto value = opcode->value.text().trim();
    const auto length = value.length();
    return (length == 7 || length == 8) && isOneShotWord (value.toLowerCase());
}

// A one-shot loop mode or trigger becomes the trigger "one_shot". A region's loop mode goes with it; a
// group's stays, as the regions under it with a loop mode of their own play by theirs only against it.
// A region that starts on its note-off, as the first or as a legato note keeps that trigger beside its
// one-shot loop mode.
void normaliseOneShot (SfzBlock& block)
{
    static const sfz::SfzOpcodeIndex::RegisteredName loopMode ("loop_mode"), trigger ("trigger");
    const auto loopModeIsOneShot = holdsOneShotWord (block, loopMode);
    const auto triggerIsOneShot = holdsOneShotWord (block, trigger);
    if (block.type == SfzHeaderType::region && loopModeIsOneShot && ! triggerIsOneShot)
        if (const auto* stated = block.findLastOpcode (trigger);
            stated != nullptr && sfz::runtime_opcodes::parseTriggerWord (stated->value.text()) != 0)
            return;

    if (triggerIsOneShot || loopModeIsOneShot)
        block.setOpcode ("trigger", "one_shot");
    if (loopModeIsOneShot && block.type != SfzHeaderType::group)
        block.removeOpcode ("loop_mode");
}

// A one-shot group whose regions play by a loop mode of their own against its one-shot loop mode keeps
// that loop mode, which the group's trigger alone would not tell them.
void keepOneShotLoopModes (const PlaybackInstrument& instrument, const std::vector<int>& regionIndexList,
                           sfz::SfzDocument& output)
{
    static const sfz::SfzOpcodeIndex::RegisteredName triggerName ("trigger");
    SfzBlock* group = nullptr;
    std::size_t k = 0;

    for (auto& block : output.blocks)
    {
        if (block.type == SfzHeaderType::group)
            group = &block;

        if (block.type != SfzHeaderType::region)
            continue;

        const auto row = k < regionIndexList.size() ? regionIndexList[k] : -1;
        ++k;
        if (group != nullptr && row >= 0 && row < static_cast<int> (instrument.regions.size()) &&
            instrument.regions[(std::size_t) row].region.ownLoopModeOverridesOneShot &&
            holdsOneShotWord (*group, triggerName))
            group->setOpcode ("loop_mode", "one_shot");
    }
}
} // namespace

// Inside a group left on attack a region's own trigger is the one that plays (the voice manager lets it
// win), so such a region keeps it; under a group with a trigger of its own the group's decides. Regions
// before any group block play under attack too. Then every block's one-shot words are normalised: in the
// same walk, as each block's own opcodes and its group's trigger as written decide both.
void finishTriggers (const PlaybackInstrument* instrument, const std::vector<int>& regionIndexList,
                     sfz::SfzDocument& output)
{
    static const sfz::SfzOpcodeIndex::RegisteredName triggerName ("trigger");
    if (instrument != nullptr)
        keepOneShotLoopModes (*instrument, regionIndexList, output);

    int groupTrigger = 0;
    std::size_t k = 0;

    // The writers share one text per word, so group headers mostly hold the text read last; it is kept
    // (held, so the same address is the same text) with what it reads as.
    const juce::String noTrigger;
    auto lastTriggerText = noTrigger;
    auto lastTrigger = sfz::runtime_opcodes::parseTriggerWord (lastTriggerText);

    for (auto& block : output.blocks)
    {
        if (block.type == SfzHeaderType::group)
        {
            const auto* opcode = block.findLastOpcode (triggerName);
            const auto& text = opcode != nullptr ? opcode->value.text() : noTrigger;
            if (text.getCharPointer() != lastTriggerText.getCharPointer())
            {
                lastTriggerText = text;
                lastTrigger = sfz::runtime_opcodes::parseTriggerWord (text);
            }
            groupTrigger = lastTrigger;
        }

        if (block.type == SfzHeaderType::region && instrument != nullptr)
        {
            const auto row = k < regionIndexList.size() ? regionIndexList[k] : -1;
            ++k;
            if (row >= 0 && row < static_cast<int> (instrument->regions.size()))
            {
                const auto trigger = instrument->regions[(std::size_t) row].region.trigger;
                if (trigger >= 1 && trigger <= 4 && groupTrigger == 0)
                    block.setOpcode ("trigger",
                                     sfz::runtime_opcodes::wordFor (sfz::runtime_opcodes::triggerWords, trigger));
            }
        }

        normaliseOneShot (block);
    }
}

void markReleaseEnvelopeVersion (const sfz::SfzDocument& source, const PlaybackInstrument& instrument,
                                 const std::vector<int>& regionIndexList, sfz::SfzDocument& output)
{
    std::vector<bool> marked;
    for (const auto& block : source.blocks)
        if (block.type == SfzHeaderType::group)
            marked.push_back (block.getLastOpcodeValue (SfzSaveDocumentBuilder::releaseEnvelopeVersionOpcode) == "2");

    // Only regions of a marked group qualify: without one no output group is marked.
    if (std::find (marked.begin(), marked.end(), true) == marked.end())
        return;

    // Regions of one group follow each other, so the identity just read is usually the next one's too.
    juce::String lastGroupId;
    int lastGroupIndex = sfz_group_identity::getGroupIndex (lastGroupId);
    const auto qualifies = [&] (std::size_t k)
    {
        if (k >= regionIndexList.size())
            return false;
        const auto row = regionIndexList[k];
        if (row < 0 || row >= static_cast<int> (instrument.regions.size()))
            return false;
        const auto& groupId = instrument.regions[(std::size_t) row].region.groupId;
        if (groupId != lastGroupId)
        {
            lastGroupId = groupId;
            lastGroupIndex = sfz_group_identity::getGroupIndex (groupId);
        }
        const auto n = lastGroupIndex;
        return n >= 1 && n <= static_cast<int> (marked.size()) && marked[(std::size_t) n - 1];
    };

    SfzBlock* group = nullptr;
    bool hasRegions = false;
    bool allQualify = true;
    const auto finishRun = [&]
    {
        if (group != nullptr && hasRegions && allQualify)
            group->setOpcode (SfzSaveDocumentBuilder::releaseEnvelopeVersionOpcode, "2");
    };

    std::size_t k = 0;
    for (auto& block : output.blocks)
    {
        if (block.type == SfzHeaderType::group)
        {
            finishRun();
            group = &block;
            hasRegions = false;
            allQualify = true;
        }
        else if (block.type == SfzHeaderType::region)
        {
            const auto regionQualifies = qualifies (k++);
            if (group != nullptr)
            {
                hasRegions = true;
                allQualify = allQualify && regionQualifies;
            }
        }
    }
    finishRun();
}
} // namespace velmora::engine::canonical_finishing
