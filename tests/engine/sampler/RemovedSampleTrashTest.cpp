/*
 * Checks that removing regions from an instrument also moves their sample files to the Trash,
 * unless a file is still needed or cannot be moved. The fixture loads a small instrument and
 * points XDG_DATA_HOME into its temporary folder, so the Trash lies there too. A test derives the
 * reduced structure and the removed rows, passes both to removeRegionsWithSamples and compares the
 * outcome with the files on disk. The archive test calls plan alone, without an engine.
 */
#include "engine/sampler/RemovedSampleTrash.h"
#include "tests/engine/sampler/SamplerEngineFixture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SfzLibWriter.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using test::SamplerEngineFixture;

/** An instrument of three regions, two of which share a sample, with the Trash in the fixture's folder. */
struct TrashFixture : SamplerEngineFixture
{
    TrashFixture()
    {
        // The samples are written before the load, because the SFZ text refers to them by these
        // names.
        shared = writeSample ("shared.wav");
        own = writeSample ("own.wav");
        load (writeSfz ("kit.sfz", "<group> group_label=Keys\n"
                                   "<region> sample=shared.wav key=60\n"
                                   "<region> sample=shared.wav key=61\n"
                                   "<region> sample=own.wav key=62\n"));
    }

    /** The rows of the regions and the structure without them. */
    std::pair<InstrumentStructure, std::vector<RegionEditState>> without (std::initializer_list<int> removed) const
    {
        // Works on a copy, leaving the engine's instrument as it was. Removal is expressed just by
        // the references missing from the first tone group; structure.regions stays complete,
        // which is why the rows can still be fetched from it by index.
        auto structure = engine->getInstrument()->structure;
        std::vector<RegionEditState> rows;
        std::vector<RegionRef> keep;
        for (const auto& ref : structure.toneGroups[0].regions)
            if (std::find (removed.begin(), removed.end(), (int) ref.regionIndex) == removed.end())
                keep.push_back (ref);
        structure.toneGroups[0].regions = keep;
        for (const auto index : removed)
            rows.push_back (structure.regions[(size_t) index]);
        return { structure, rows };
    }

    juce::File trash() const { return temp.getFolder().getChildFile ("data/Trash"); }

    juce::File shared, own;
    // Initialised before the constructor body runs, so the variable is already set when the
    // instrument is loaded.
    test::ScopedEnvironment environment{ { "XDG_DATA_HOME", temp.getFolder().getChildFile ("data").getFullPathName() } };
};

TEST (RemovedSampleTrash, TrashesOnlySamplesNoRemainingRegionPlays)
{
    TrashFixture f;
    // Regions 0 and 2 go, so own.wav loses its single user while shared.wav keeps region 1.
    auto [structure, rows] = f.without ({ 0, 2 });
    const auto outcome = RemovedSampleTrash::removeRegionsWithSamples (*f.engine, structure, rows);

    ASSERT_TRUE (outcome.removed) << outcome.error;
    EXPECT_EQ (f.engine->getInstrument()->regions.size(), 1u);
    ASSERT_EQ (outcome.trashed.size(), 1);
    EXPECT_EQ (outcome.trashed[0], f.own);
    EXPECT_TRUE (outcome.failures.isEmpty()) << outcome.failures.joinIntoString ("\n");
    EXPECT_FALSE (f.own.exists());
    EXPECT_TRUE (f.trash().getChildFile ("files/own.wav").existsAsFile());
    // The Trash standard keeps a record beside each trashed file with its original path, which is
    // needed to restore it.
    EXPECT_TRUE (f.trash().getChildFile ("info/own.wav.trashinfo").loadFileAsString().contains (
        "Path=" + f.own.getFullPathName()));

    // Region 1 still plays shared.wav.
    EXPECT_TRUE (f.shared.existsAsFile());
    EXPECT_TRUE (outcome.kept.joinIntoString ("\n").contains ("another region still plays it"))
        << outcome.kept.joinIntoString ("\n");
}

TEST (RemovedSampleTrash, KeepsSamplesTheRuleOrTheTrashRefuses)
{
    struct Case
    {
        const char* name;
        std::function<void (TrashFixture&, std::vector<RegionEditState>&)> prepare;
        // True in both rows: the regions are removed even when their file has to stay.
        bool removed;
        const char* keptPhrase;   // in kept, or empty
        const char* failurePhrase; // in failures, or empty
    };
    // The first row alters the path in the removed row, so it no longer agrees with what region 2
    // plays. The second puts a plain file where the Trash needs a folder, so the file cannot be
    // moved there.
    const Case cases[] = {
        { "a row whose region now plays another sample",
          [] (TrashFixture& f, std::vector<RegionEditState>& rows)
          { rows[0].samplePath = f.temp.getFolder().getChildFile ("elsewhere.wav").getFullPathName(); },
          true, "the region list changed", "" },
        { "the Trash cannot take the file",
          [] (TrashFixture& f, std::vector<RegionEditState>&)
          { f.temp.writeText ("data/Trash/files", "a file where the folder belongs"); },
          true, "", "cannot be created" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TrashFixture f;
        auto [structure, rows] = f.without ({ 2 });
        c.prepare (f, rows);
        const auto outcome = RemovedSampleTrash::removeRegionsWithSamples (*f.engine, structure, rows);
        EXPECT_EQ (outcome.removed, c.removed) << outcome.error;
        EXPECT_TRUE (outcome.trashed.isEmpty());
        EXPECT_TRUE (f.own.existsAsFile());
        // A failed move must not leave a record of a file that is not in the Trash.
        EXPECT_FALSE (f.trash().getChildFile ("info/own.wav.trashinfo").exists());
        EXPECT_TRUE (outcome.kept.joinIntoString ("\n").contains (c.keptPhrase)) << outcome.kept.joinIntoString ("\n");
        EXPECT_TRUE (outcome.failures.joinIntoString ("\n").contains (c.failurePhrase))
            << outcome.failures.joinIntoString ("\n");
        // An empty phrase is contained in any text, so the check above passes whatever was
        // reported; this one asks for no failure at all.
        if (*c.failurePhrase == 0)
            EXPECT_TRUE (outcome.failures.isEmpty());
    }
}

TEST (RemovedSampleTrash, ARefusedRemovalTrashesNothing)
{
    SamplerEngineFixture f;
    // Declared after the fixture because it needs its folder; the Trash would here be a direct
    // child of that folder.
    const test::ScopedEnvironment environment{ { "XDG_DATA_HOME", f.temp.getFolder().getFullPathName() } };
    // A header between the group and its regions: the removal is refused.
    f.load (f.writeSfz ("split.sfz",
                        "<group> group_label=Keys\n<control> label_cc1=Mod\n"
                        "<region> sample=sample0.wav key=60\n<region> sample=sample1.wav key=61\n",
                        2));
    auto structure = f.engine->getInstrument()->structure;
    const std::vector<RegionEditState> rows{ structure.regions[0] };
    // Asks for the removal of region 0 by leaving the group with region 1 alone.
    structure.toneGroups[0].regions = { RegionRef{ 1 } };

    const auto outcome = RemovedSampleTrash::removeRegionsWithSamples (*f.engine, structure, rows);
    EXPECT_FALSE (outcome.removed);
    EXPECT_TRUE (outcome.error.isNotEmpty());
    EXPECT_TRUE (f.temp.getFolder().getChildFile ("sample0.wav").existsAsFile());
    EXPECT_FALSE (f.temp.getFolder().getChildFile ("Trash").exists());
}

TEST (RemovedSampleTrash, NeverTrashesInsideALibraryArchive)
{
    test::TempFolder temp;
    test::SfzLibWriter writer;
    writer.addEntry ("Kit/a.wav", "RIFF");
    const auto archive = temp.getFolder().getChildFile ("Lib.sfzlib");
    writer.write (archive);

    RegionEditState row;
    row.regionIndex = 0;
    // The path continues through the archive as if it were a folder; on disk there is just the
    // archive file.
    row.samplePath = archive.getChildFile ("Kit/a.wav").getFullPathName();
    InstrumentStructure before;
    before.regions.push_back (row);

    const auto plan = RemovedSampleTrash::plan (before, { row }, nullptr);
    EXPECT_TRUE (plan.toTrash.isEmpty());
    EXPECT_TRUE (plan.kept.joinIntoString ("\n").contains ("library archive")) << plan.kept.joinIntoString ("\n");
    EXPECT_TRUE (archive.existsAsFile());
}
} // namespace
} // namespace velmora::engine
