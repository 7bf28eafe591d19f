/*
 * Loads small SFZ kits into a real engine, changes them, and compares the document, the published
 * instrument and the playback state with what they were before. A refused edit must leave the
 * document text as it was, and an unchanged instrument pointer shows that nothing was rebuilt.
 * Groups without a label go by runtime names numbered from 1 in document order, so removing one
 * also has to rename the stored settings behind it. Capturing the instrument as text and exporting
 * a copy of it are exercised on the same kind of kit.
 */
#include "engine/sampler/SamplerEngine.h"
#include "sfz/document/SfzWriter.h"
#include "tests/engine/sampler/SamplerEngineFixture.h"
#include "tests/support/GoldenFiles.h"
#include "tests/support/SfzTextFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::engine
{
namespace
{
using test::SamplerEngineFixture;

// Three headers and three regions make six blocks, at indices 0 to 5; the tests below count on
// that. Without labels the groups can be addressed only as "__velmora_group_1" to
// "__velmora_group_3".
constexpr const char* threeUnlabelledGroups = "<group>\n<region> sample=sample0.wav key=60\n"
                                              "<group>\n<region> sample=sample1.wav key=61\n"
                                              "<group>\n<region> sample=sample2.wav key=62\n";

TEST (SamplerEngineDocumentEdits, CaptureNamesSamplesByAbsolutePathWithoutDefaultPath)
{
    SamplerEngineFixture f;
    f.writeSample ("samples/a.wav", 1000);
    f.load (f.writeSfz ("kit.sfz", "<control> default_path=samples/\n<group> group_label=Keys\n"
                                   "<region> sample=a.wav key=60 loop_mode=loop_continuous loop_start=10 "
                                   "loop_end=5000\n"));

    const auto text = f.engine->capturePluginDocument (fx::FxState(), {}, nullptr);
    EXPECT_TRUE (text.startsWith ("// Velmora: Tone")) << text;
    // default_path and the sample name are joined into one full path, so the captured text no
    // longer depends on the folder it is read from.
    EXPECT_TRUE (text.contains ("sample=" + f.temp.getFolder().getChildFile ("samples/a.wav").getFullPathName()))
        << text;
    EXPECT_FALSE (text.contains ("default_path")) << text;
    // The 1000 frames of a.wav are numbered 0 to 999, so the loop end of 5000 is pulled back to
    // the last frame.
    EXPECT_TRUE (text.contains ("loop_end=999")) << text;

    // The whole text, with the fixture's folder (which differs per run) written as "$FIXTURE". Golden
    // files: see tests/support/GoldenFiles.h.
    EXPECT_TRUE (test::matchesGoldenFile ("engine/sampler/capture/kit.sfz",
                                          text.replace (f.temp.getFolder().getFullPathName(), "$FIXTURE")));
}

TEST (SamplerEngineDocumentEdits, ExportTaskRunsOnItsOwnSnapshot)
{
    SamplerEngineFixture f;
    f.load (f.writeSfz ("kit.sfz", threeUnlabelledGroups, 3));
    // The destination has no extension: "copy/Kit" yields the file "copy/Kit.sfz" and the sample
    // folder "copy/Kit Samples" beside it.
    const auto task =
        f.engine->makeExportCopyTask (f.temp.getFolder().getChildFile ("copy/Kit"), fx::FxState(), {}, {});
    f.engine->clearInstrument(); // what the engine does later does not reach the task

    const auto result = task();
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE (f.temp.getFolder().getChildFile ("copy/Kit Samples/sample2.wav").existsAsFile());
    EXPECT_TRUE (f.temp.getFolder().getChildFile ("copy/Kit.sfz").existsAsFile());

    // The trailing parentheses run this task at once. The engine has been cleared by now, yet the
    // message is about the destination, so a path through an .sfzlib is refused ahead of the lack
    // of an instrument.
    const auto blocked =
        f.engine->makeExportCopyTask (f.temp.getFolder().getChildFile ("Lib.sfzlib/Kit.sfz"), fx::FxState(), {}, {})();
    EXPECT_EQ (blocked.getErrorMessage(),
               "Factory instruments are read-only. Choose a destination outside the .sfzlib archive.");
}

TEST (SamplerEngineDocumentEdits, RegionEditsAndScalesRollBackWhole)
{
    SamplerEngineFixture f;
    f.load (f.writeSfz ("kit.sfz", threeUnlabelledGroups, 3));
    const auto before = test::print (f.engine->document);
    const auto published = f.engine->getInstrument();

    juce::String error;
    EXPECT_TRUE (f.engine->setRegionEditStates ({}, &error));
    EXPECT_EQ (f.engine->getInstrument(), published) << "nothing to write, nothing rebuilt";

    // A copy, so changing the rows leaves the published instrument alone.
    auto rows = published->structure.regions;
    // A valid change from key 60 to 70. It is the one that would show up in the document if a
    // refused batch were written in part.
    rows[0].keyLow = rows[0].keyHigh = 70;
    auto refused = rows[1];
    // No block has index 99, so this row cannot be written.
    refused.regionBlockIndex = 99;
    // The bad row stands between two good ones, so stopping at it is not enough: the row written
    // before it has to be undone as well. The message is plural for several rows and singular for
    // one.
    EXPECT_FALSE (f.engine->setRegionEditStates ({ rows[0], refused, rows[2] }, &error));
    EXPECT_EQ (error, "Could not update SFZ regions.");
    EXPECT_EQ (test::print (f.engine->document), before);
    EXPECT_FALSE (f.engine->setRegionEditStates ({ refused }, &error));
    EXPECT_EQ (error, "Could not update SFZ region.");

    ASSERT_TRUE (f.engine->setRegionEditStates ({ rows[0] }, &error)) << error;
    EXPECT_EQ (f.engine->getInstrument()->regions[0].region.keyLow, 70);
    // Only the key changed, so the loaded sample is handed on to the new instrument.
    EXPECT_EQ (f.engine->getInstrument()->regions[0].sampleData, published->regions[0].sampleData);

    SamplerEngineFixture empty;
    EXPECT_FALSE (empty.engine->setMicrotuningScale (MicrotuningScale(), &error));
    EXPECT_EQ (error, "Load an SFZ instrument before changing the scale.");
}

TEST (SamplerEngineDocumentEdits, RemovingAGroupRenumbersTheGroupsAfterIt)
{
    SamplerEngineFixture f;
    f.load (f.writeSfz ("kit.sfz", threeUnlabelledGroups, 3));

    auto state = GroupPlaybackStateEditor::copyOf (f.engine->getPlaybackState());
    // The entries are replaced by hand so that group k has a volume of -k; the value then tells
    // which group an entry came from after the names have shifted.
    state->groupSettings.clear();
    for (int k = 1; k <= 3; ++k)
    {
        GroupRuntimeSettings settings;
        settings.volumeDb = -k;
        state->groupSettings.push_back ({ "__velmora_group_" + juce::String (k), settings, true });
    }
    state->disabledGroups = { "__velmora_group_3" };
    f.engine->publishPlaybackState (state);

    juce::String error;
    EXPECT_FALSE (f.engine->removeGroups ({ " ", "" }, &error));
    EXPECT_FALSE (f.engine->removeGroups ({ "Nothing" }, &error));
    EXPECT_EQ (error, "Could not remove group.");
    // Both refusals, blank names and an unknown one, leave all six blocks in place.
    EXPECT_EQ (f.engine->document.blocks.size(), 6u);

    // The second name is the first again in another case and with a trailing space. Names are
    // trimmed and compared without regard to case, so one group goes and two regions remain.
    ASSERT_TRUE (f.engine->removeGroups ({ "__velmora_group_2", "__VELMORA_group_2 " }, &error)) << error;
    EXPECT_EQ (f.engine->getInstrument()->regions.size(), 2u);
    const auto after = f.engine->getPlaybackState();
    juce::StringArray entries;
    for (const auto& entry : after->groupSettings)
        entries.add (entry.groupName + "=" + juce::String (entry.settings.volumeDb));
    // The entry with -2 went with its group, and the one with -3 moved from number 3 to number 2.
    // The switched-off name must move the same way, or it would point to a group that is not
    // there.
    EXPECT_EQ (entries.joinIntoString (" "), "__velmora_group_1=-1 __velmora_group_2=-3");
    EXPECT_EQ (after->disabledGroups.joinIntoString (" "), "__velmora_group_2");
}

TEST (SamplerEngineDocumentEdits, RemovingRegionsKeepsVoicesUnlessTheirFilesGo)
{
    for (const auto deleteFiles : { false, true })
    {
        SCOPED_TRACE (deleteFiles);
        SamplerEngineFixture f;
        f.load (f.writeSfz ("kit.sfz",
                            "<group> group_label=Keys\n<region> sample=sample0.wav key=60\n"
                            "<region> sample=sample1.wav key=61\n",
                            2));
        const auto before = f.engine->getInstrument();
        // Key 61 plays the second region, the one that stays, so a voice that stops does so
        // because of deleteFiles and not because its region was removed.
        f.noteOn (61);
        f.renderBlocks (1);
        auto structure = before->structure;
        // The caller passes the layout it wants after the removal. Region 1 keeps its old number
        // there, although it is the first region once region 0 has gone.
        structure.toneGroups[0].regions = { RegionRef{ 1 } };

        juce::String error;
        ASSERT_TRUE (f.engine->removeRegions (structure, { 0 }, deleteFiles, &error)) << error;
        const auto after = f.engine->getInstrument();
        ASSERT_EQ (after->regions.size(), 1u);
        EXPECT_EQ (after->regions[0].region.sampleFile.getFileName(), "sample1.wav");
        // Samples about to be deleted are not handed on from the old instrument, and their voices stop.
        EXPECT_EQ (f.renderBlocks (2), deleteFiles ? 0 : 1);
    }
}
// The canonical layout keeps each group's regions right after it, so a document with another header
// in between is refused by the edits that rewrite the structure: each with its own text, the document
// and what plays left as they were.
TEST (SamplerEngineDocumentEdits, StructureRewritesRefuseAHeaderBetweenAGroupAndItsRegions)
{
    // The document loads in spite of the control header between the group and its regions; only
    // the rewriting edits turn it down.
    SamplerEngineFixture f;
    f.load (f.writeSfz ("split.sfz",
                        "<group> group_label=Keys\n<control> label_cc1=Mod\n"
                        "<region> sample=sample0.wav key=60\n<region> sample=sample1.wav key=61\n",
                        2));
    const auto instrument = f.engine->getInstrument();
    ASSERT_NE (instrument, nullptr);
    const auto& structure = instrument->structure;
    const auto text = sfz::SfzWriter().writeToString (f.engine->document, {});

    struct Case
    {
        const char* name;
        std::function<bool (juce::String*)> edit;
        const char* error;
    };

    // The structure is handed back unchanged, so the refusal comes from the layout of the document
    // and not from what is asked for. The lambdas refer to it inside the instrument held above,
    // which has to outlive them.
    const Case cases[] = {
        { "one region", [&] (juce::String* e) { return f.engine->removeRegions (structure, { 0 }, false, e); },
          "Could not remove SFZ region." },
        { "two regions",
          [&] (juce::String* e) {
              return f.engine->removeRegions (structure, { 0, 1 }, true, e);
          },
          "Could not remove SFZ regions." },
        { "round robin mode", [&] (juce::String* e) { return f.engine->setRoundRobinStructure (structure, e); },
          "Could not update round robin mode." },
    };

    // The cases share one engine, which works only because each refusal leaves it as loaded; the
    // last two checks confirm that before the next case runs.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        EXPECT_FALSE (c.edit (&error));
        EXPECT_EQ (error, c.error);
        EXPECT_EQ (sfz::SfzWriter().writeToString (f.engine->document, {}), text);
        EXPECT_EQ (f.engine->getInstrument(), instrument);
    }
}
} // namespace
} // namespace velmora::engine
