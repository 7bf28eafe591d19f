#include "tests/ui/plugineditor/EditorFixture.h"

#include "engine/state/PluginStateSerializer.h"
#include "sfz/opcodes/SfzGroupIdentity.h"

#include <map>

namespace velmora::ui::test
{
namespace
{
using VelmoraAudioProcessorEditorGroupOrder = EditorTest;

// Three groups told apart by their keys: two without a label and one labelled.
const juce::String threeGroups = "// Velmora: Tone\n"
                                 "<group>\n<region> sample=sine.wav lokey=60 hikey=60 pitch_keycenter=60\n"
                                 "<group>\n<region> sample=sine.wav lokey=62 hikey=62 pitch_keycenter=62\n"
                                 "<group> group_label=Lead\n<region> sample=sine.wav lokey=64 hikey=64 pitch_keycenter=64\n";

// What each group (by its key) carries in its first group slot.
const std::map<int, fx::EffectType> rackOfKey{ { 60, fx::EffectType::delay },
                                               { 62, fx::EffectType::chorus },
                                               { 64, fx::EffectType::phaser } };

constexpr auto firstGroupSlot = (size_t) fx::FxState::slotIndex (fx::RackType::group, 0);

/** The tone group holding the region of the key, or null. */
const ToneGroupStructure* groupOfKey (const InstrumentStructure& structure, int key)
{
    for (const auto& group : structure.toneGroups)
        for (const auto& ref : group.regions)
            if (ref.regionIndex < structure.regions.size() && structure.regions[ref.regionIndex].keyLow == key)
                return &group;
    return nullptr;
}

/** The name the view publishes the group's effects under: its first runtime target. */
juce::String rackNameOf (const ToneGroupStructure& group)
{
    if (! group.runtimeGroupNames.isEmpty())
        return group.runtimeGroupNames[0];
    return juce::String (sfz_group_identity::runtimeGroupPrefix) + juce::String (group.sourceIndex);
}

/** For each key, the first group slot's effect in the racks under the name its group now plays under;
    no rack is left under a name no group plays under (a group that takes that number later would
    inherit it). */
void expectRacksFollowTheirGroups (const InstrumentStructure& structure, const fx::GroupFxStateMap& racks,
                                   const char* where)
{
    SCOPED_TRACE (where);
    for (const auto& [name, state] : racks)
        EXPECT_TRUE (std::any_of (structure.toneGroups.begin(), structure.toneGroups.end(),
                                  [&name] (const ToneGroupStructure& g) { return rackNameOf (g) == name; }))
            << "a rack left under " << name;
    for (const auto& [key, effect] : rackOfKey)
    {
        SCOPED_TRACE ("key " + std::to_string (key));
        const auto* group = groupOfKey (structure, key);
        ASSERT_NE (group, nullptr);
        const auto found = racks.find (rackNameOf (*group));
        ASSERT_NE (found, racks.end()) << rackNameOf (*group);
        EXPECT_EQ (found->second.slots[firstGroupSlot].type, effect) << rackNameOf (*group);
    }
}

engine::PluginStateSerializer::Snapshot savedState (plugin::VelmoraAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto read = engine::PluginStateSerializer::readFromData (block.getData(), (int) block.getSize());
    EXPECT_TRUE (read.has_value());
    return read.value_or (engine::PluginStateSerializer::Snapshot{});
}
} // namespace

// Reordering groups, through the groups panel's report, moves each group's own effects with it. The
// racks in the processor, the view's records, the saved state and a processor restored from it agree,
// and no rack is left under a number no group has.
TEST_F (VelmoraAudioProcessorEditorGroupOrder, EachGroupsEffectsFollowItThroughAReorder)
{
    writeSine ("sine.wav", 440.0, 1200);
    struct Case
    {
        const char* what;
        std::vector<int> order; // the view's group ids, first to last
    };
    const Case cases[] = {
        { "the two unlabelled groups swapped", { 2, 1, 3 } },
        { "the labelled group moved first", { 3, 1, 2 } },
        { "the labelled group between the others, which swap", { 2, 3, 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makePrepared (sampleRate, blockSize);
        loadSfz (*processor, threeGroups);
        auto editor = makeEditor (*processor);
        auto& state = editor->getMainView().getEditState();
        pumpMessages();

        // Each group gets its own effect through the effects panel's report, with the group shown.
        for (const auto& [key, effect] : rackOfKey)
        {
            const auto* group = groupOfKey (state.instrumentStructure, key);
            ASSERT_NE (group, nullptr);
            state.handleSelectionChanged (group->sourceIndex, true, { group->sourceIndex });
            state.handleFxSlotEffectEdited (fx::RackType::group, 0, effect);
        }
        pumpMessages();
        expectRacksFollowTheirGroups (processor->getLoadedInstrumentStructure(),
                                      processor->getFxEngine().getGroupStates(), "before");

        ASSERT_TRUE (editor->getMainView().getGroupsPanel().onToneGroupsReordered (c.order).has_value());
        pumpMessages();

        const auto structure = processor->getLoadedInstrumentStructure();
        ASSERT_EQ (groupOfKey (structure, 60)->sourceIndex != 1, c.order.front() != 1) << "the reorder happened";
        expectRacksFollowTheirGroups (structure, processor->getFxEngine().getGroupStates(), "playing");

        for (const auto& [key, effect] : rackOfKey)
        {
            const auto id = groupOfKey (state.instrumentStructure, key)->sourceIndex;
            EXPECT_EQ (state.groupFxStates.at (id).slots[firstGroupSlot].type, effect) << "the view's record, key " << key;
        }

        const auto saved = savedState (*processor);
        expectRacksFollowTheirGroups (structure, saved.groupFxStates, "saved");

        editor = nullptr;
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        auto restored = makePrepared (sampleRate, blockSize);
        restored->setStateInformation (block.getData(), (int) block.getSize());
        restored->consumeDeferredSfzActivationFlag();
        expectRacksFollowTheirGroups (restored->getLoadedInstrumentStructure(), restored->getFxEngine().getGroupStates(),
                                      "restored");
    }
}
} // namespace velmora::ui::test
