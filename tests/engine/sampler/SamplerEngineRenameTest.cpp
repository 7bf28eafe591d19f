#include "engine/sampler/SamplerEngine.h"
#include "sfz/document/SfzWriter.h"
#include "tests/engine/sampler/SamplerEngineFixture.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
constexpr const char* threeGroups = "<group> group_label=Pad\n<region> sample=sample0.wav key=48 group_label=Pad\n"
                                    "<group> group_label=Lead\n<region> sample=sample1.wav key=60\n"
                                    "<group> volume=-3\n<region> sample=sample2.wav key=72\n";

juce::String printed (const sfz::SfzDocument& document)
{
    return sfz::SfzWriter().writeToString (document, {});
}

juce::StringArray labelsOf (const sfz::SfzDocument& document, sfz::SfzHeaderType type)
{
    juce::StringArray labels;
    for (const auto& block : document.blocks)
        if (block.type == type)
            labels.add (block.getLastOpcodeValue ("group_label"));
    return labels;
}

juce::StringArray toneGroupNames (const PlaybackInstrument& instrument)
{
    juce::StringArray names;
    for (const auto& group : instrument.structure.toneGroups)
        names.add (group.name);
    return names;
}

GroupRuntimeSettings withVolume (double volumeDb)
{
    GroupRuntimeSettings settings;
    settings.volumeDb = volumeDb;
    return settings;
}

TEST (SamplerEngineRenameGroup, RenamesTheGroupTheTargetNames)
{
    struct Case
    {
        const char* name;
        const char* target;
        const char* newName;
        juce::StringArray groupLabels;
        juce::StringArray regionLabels;
        juce::StringArray previousNames;
    };
    const Case cases[] = {
        { "by label, the region repeating it too", "Pad", " Strings ", { "Strings", "Lead", "" }, { "Strings", "", "" },
          { "Pad" } },
        { "by label in another case", "LEAD", "Solo", { "Pad", "Solo", "" }, { "Pad", "", "" }, { "Lead" } },
        { "by runtime identity", "__velmora_group_2", "Solo", { "Pad", "Solo", "" }, { "Pad", "", "" }, { "Lead" } },
        { "an unlabelled group by its identity", "__velmora_group_3", "Bell", { "Pad", "Lead", "Bell" },
          { "Pad", "", "" }, {} },
        { "to its own name in another case", "Pad", "PAD", { "PAD", "Lead", "" }, { "PAD", "", "" }, { "Pad" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::SamplerEngineFixture f;
        f.load (f.writeSfz ("groups.sfz", threeGroups, 3));

        juce::String error;
        juce::StringArray previous;
        ASSERT_TRUE (f.engine->renameGroup (c.target, c.newName, &error, &previous)) << error;

        EXPECT_EQ (labelsOf (f.engine->document, sfz::SfzHeaderType::group), c.groupLabels);
        EXPECT_EQ (labelsOf (f.engine->document, sfz::SfzHeaderType::region), c.regionLabels);
        EXPECT_EQ (previous, c.previousNames);
        EXPECT_TRUE (toneGroupNames (*f.engine->getInstrument()).contains (juce::String (c.newName).trim()))
            << toneGroupNames (*f.engine->getInstrument()).joinIntoString (", ");
        EXPECT_TRUE (printed (f.engine->document).contains ("volume=-3")) << "the rest of the file stays";
    }
}

TEST (SamplerEngineRenameGroup, SettingsAndSwitchOffsFollowTheNewName)
{
    test::SamplerEngineFixture f;
    f.load (f.writeSfz ("groups.sfz", threeGroups, 3));

    auto state = GroupPlaybackStateEditor::withGroupSettings (f.engine->getPlaybackState(), "pad", withVolume (-7.0));
    state = GroupPlaybackStateEditor::withGroupSettings (state, "__velmora_group_1", withVolume (-4.0));
    state = GroupPlaybackStateEditor::withGroupEnabled (state, "Pad", false);
    state = GroupPlaybackStateEditor::withGroupEnabled (state, "Lead", false);
    f.engine->publishPlaybackState (state);

    juce::String error;
    ASSERT_TRUE (f.engine->renameGroup ("Pad", "Strings", &error)) << error;

    const auto renamed = f.engine->getPlaybackState();
    EXPECT_EQ (renamed->getSettingsForGroup ("Strings").volumeDb, -7.0);
    EXPECT_EQ (renamed->findGroupEntry ("Pad"), nullptr);
    EXPECT_EQ (renamed->getSettingsForGroup ("__velmora_group_1").volumeDb, -4.0) << "identities stay";
    EXPECT_EQ (renamed->disabledGroups, juce::StringArray ({ "Strings", "Lead" }));
}

TEST (SamplerEngineRenameGroup, RefusedRenameChangesNothing)
{
    struct Case
    {
        const char* name;
        const char* target;
        const char* newName;
    };
    const Case cases[] = {
        { "a blank target", "  ", "Strings" },
        { "a blank name", "Pad", "  " },
        { "a name with a line break", "Pad", "Str\nings" },
        { "a name another group has", "Pad", "lead" },
        { "a target that names no group", "Drums", "Strings" },
        { "an identity past the last group", "__velmora_group_9", "Strings" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::SamplerEngineFixture f;
        f.load (f.writeSfz ("groups.sfz", threeGroups, 3));
        const auto before = printed (f.engine->document);
        const auto instrument = f.engine->getInstrument();
        const auto state = f.engine->getPlaybackState();

        juce::String error;
        EXPECT_FALSE (f.engine->renameGroup (c.target, c.newName, &error));
        EXPECT_EQ (error, "Could not rename group.");
        EXPECT_EQ (printed (f.engine->document), before);
        EXPECT_EQ (f.engine->getInstrument(), instrument);
        EXPECT_EQ (f.engine->getPlaybackState(), state);
    }
}
} // namespace
} // namespace velmora::engine
