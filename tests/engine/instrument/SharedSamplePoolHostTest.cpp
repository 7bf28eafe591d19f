/*
 * Checks how a SharedSamplePool follows a manifest written by a host: what it publishes, prepares
 * and pins, and what its status file then reports. The tests write samples, programs and a
 * manifest through the fixture, call configure(), then step the pool themselves with runIdlePass()
 * or pass(), moving clockMs instead of waiting. The preload generation is the common measure: it
 * rises by one with a publication, so an unchanged number shows that a step published nothing.
 * Observers reach into a running pass, to read the status or change the manifest between two
 * programs or samples.
 */
#include "engine/instrument/PreparedSfzLoad.h"
#include "engine/instrument/SharedSamplePool.h"
#include "tests/engine/instrument/HostPreloadFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using test::HostPreloadFixture;
using test::HostProgramState;
using test::makeStateBlock;
using ::testing::HasSubstr;
using ::testing::Not;

/** A program of one state whose instrument plays the given samples, one region each. */
HostProgramState stateWith (const juce::Array<juce::File>& samples, const juce::String& sfzPath = {})
{
    HostProgramState state;
    state.sfzPath = sfzPath;

    // The key wraps to stay within 0 to 127: with 200 samples, the one at index 128 gets key 0
    // again. Keys may then repeat, but each region still names its own sample.
    for (int i = 0; i < samples.size(); ++i)
        state.documentText << "<region> key=" << (i % 128) << " sample=" << samples[i].getFullPathName() << "\n";

    return state;
}

// The tests look up a preloaded sample start by a key made from this plan, so its kind and profile
// have to fit what the pool loads with. A default SampleLoadPlan gives the key of the whole sample
// instead.
SampleLoadPlan headPlan()
{
    SampleLoadPlan plan;
    plan.kind = SampleLoadPlan::stream;
    plan.profile = profileForMode (SampleLoadingMode::fastDisk);
    return plan;
}
} // namespace

// One pool goes through a first reading, an unchanged manifest, a changed one and a deleted one.
// Counted from the generation before, the steps give +1, +1, +2 and +3.
TEST (SharedSamplePoolHost, TheManifestIsPublishedOnceAndAgainOnlyWhenItChangesAfterTheCheckInterval)
{
    HostPreloadFixture f;
    const auto kick = f.addSample (f.home.getFolder().getChildFile ("Samples/Kick.wav"));
    const auto snare = f.addSample (f.home.getFolder().getChildFile ("Samples/Snare.wav"));
    const auto program = f.writeProgram (
        "Kit.qprog", { makeStateBlock (stateWith ({ kick, snare })), makeStateBlock (stateWith ({ snare })) });
    // Three entries, but one program is named twice and Gone.qprog was never written, so the
    // message counts 1 Program file. Its 2 states are the two blocks inside Kit.qprog.
    f.writeManifest ("sampleStart", { program, program, f.home.getFolder().getChildFile ("Programs/Gone.qprog") });

    const auto before = f.pool.getPreloadGeneration();
    // GoogleTest allows one stderr capture at a time, so a capture has to be closed by
    // GetCapturedStderr() before the next one starts.
    testing::internal::CaptureStderr();
    f.configure();
    f.pool.runIdlePass(); // a new configuration is read at once, whatever the clock says
    EXPECT_THAT (testing::internal::GetCapturedStderr(),
                 HasSubstr ("QUILLON sample preload: manifest contains 1 Program files; parsed 2 SFZ states and 2 "
                            "unique samples (sample starts)\n"));

    const auto published = f.pool.getHostPreloadPublication();
    EXPECT_EQ (f.pool.getPreloadGeneration(), before + 1);
    EXPECT_EQ (published.session, "session-1");
    EXPECT_EQ (published.mode, LibraryPreloadMode::sampleStarts);
    ASSERT_EQ (published.snapshots.size(), 2u);
    // The array comparison covers order as well: kick comes first, and the snare of the second
    // state adds no further entry.
    EXPECT_EQ (published.files, (juce::Array<juce::File>{ kick, snare })) << "a sample of two programs once";
    EXPECT_TRUE (f.pool.containsKey (SharedSamplePool::makeKey (kick, headPlan()))) << "the pass preloaded heads";

    f.pass();
    EXPECT_EQ (f.pool.getPreloadGeneration(), before + 1) << "an unchanged manifest is not read again";

    f.writeManifest ("fullLibrary", { program }, "session-2");
    // The changed manifest is already on disk, so only the clock holds the reading back: 100 ms is
    // short of the 500 ms interval. The pass() below gets beyond it.
    f.clockMs += 100;
    f.pool.runIdlePass();
    EXPECT_EQ (f.pool.getPreloadGeneration(), before + 1) << "checked at most every 500 ms";
    f.pass();
    EXPECT_EQ (f.pool.getPreloadGeneration(), before + 2);
    EXPECT_EQ (f.pool.getHostPreloadPublication().session, "session-2");

    // The host deletes its manifest: the preload is off and says so.
    ASSERT_TRUE (f.manifest.deleteFile());
    testing::internal::CaptureStderr();
    f.pass();
    EXPECT_THAT (testing::internal::GetCapturedStderr(),
                 HasSubstr ("manifest contains 0 Program files; parsed 0 SFZ states and 0 unique samples (off)"));
    // A missing manifest is a publication of its own. The generation rises and the snapshots of
    // session-2 are replaced by an empty list, not kept.
    EXPECT_EQ (f.pool.getPreloadGeneration(), before + 3);
    EXPECT_EQ (f.pool.getHostPreloadPublication().mode, LibraryPreloadMode::off);
    EXPECT_TRUE (f.pool.getHostPreloadPublication().snapshots.empty());
}

// The two texts fail at different stages: the first is cut off and does not parse, the second
// parses but its type differs in letter case. Neither raises the generation, whereas a deleted
// manifest does.
TEST (SharedSamplePoolHost, AManifestThatIsNoJsonOrOfAnotherTypePublishesNothingAndIsReadAgainAtEveryCheck)
{
    for (const auto& broken : { juce::String ("{\"type\": \"QUILLONSFZPreloadManifest\", "),
                                juce::String ("{\"type\": \"quillonSFZPreloadManifest\", \"mode\": \"sampleStart\"}") })
    {
        SCOPED_TRACE (broken);
        HostPreloadFixture f;
        f.writeManifestText (broken);
        const auto before = f.pool.getPreloadGeneration();

        testing::internal::CaptureStderr();
        f.configure();
        f.pool.runIdlePass();
        f.pass();
        EXPECT_THAT (testing::internal::GetCapturedStderr(), Not (HasSubstr ("QUILLON sample preload")));
        EXPECT_EQ (f.pool.getPreloadGeneration(), before);
        EXPECT_FALSE (f.status.exists()) << "nothing published, nothing to report";

        // Mended with the same size and time: only a reading at every check can see it.
        const auto stamp = f.manifestStamp;
        // Both repairs keep the length: the first trades the two characters ", " for "} ", the
        // second only changes letter case. The first then holds nothing but the type, which is
        // enough for a publication.
        f.writeManifestText (broken.endsWith (", ") ? broken.dropLastCharacters (2) + "} "
                                                    : broken.replace ("quillonSFZ", "QUILLONSFZ"));
        // With size and time as they were at the failed reading, a pool that skipped files by
        // those two values would never notice the repair.
        ASSERT_TRUE (test::setModificationTimeMs (f.manifest, stamp));
        f.manifestStamp = stamp;
        f.pass();
        EXPECT_EQ (f.pool.getPreloadGeneration(), before + 1);
    }
}

TEST (SharedSamplePoolHost, RestoredStatesResolveUnderTheRootsOfTheManifestReadingTheProgramsCameFrom)
{
    HostPreloadFixture f;
    const auto factory = f.settingsFolder.getParentDirectory();
    const auto expectRoots = [&f] (const juce::File& user, const juce::File& factoryRoot)
    {
        // A failed ASSERT leaves only this lambda, which is enough to keep an empty optional from
        // being dereferenced. The SCOPED_TRACE around a call tells which stage failed.
        const auto roots = f.pool.getHostResourceRoots();
        ASSERT_TRUE (roots.has_value());
        EXPECT_EQ (roots->userResourceRoot, user);
        EXPECT_EQ (roots->factoryResourceRoot, factoryRoot);
    };

    EXPECT_FALSE (f.pool.getHostResourceRoots().has_value()) << "outside the host nothing is resolved";

    f.writeManifest ("sampleStart", {});
    f.configure();
    {
        SCOPED_TRACE ("before the pool's thread read the manifest: the roots it names");
        expectRoots (f.userResources, factory);
    }

    testing::internal::CaptureStderr();
    f.pool.runIdlePass();
    // Kept before userResources changes, because the next writeManifest() names the new folder
    // while the pool must still answer with this one.
    const auto published = f.userResources;
    f.userResources = f.home.getFolder().getChildFile ("Moved");
    f.writeManifest ("sampleStart", {});
    {
        SCOPED_TRACE ("until the next reading: the roots the published programs were read with");
        expectRoots (published, factory);
    }
    f.pass();
    {
        SCOPED_TRACE ("read again");
        expectRoots (f.userResources, factory);
    }

    ASSERT_TRUE (f.manifest.deleteFile());
    f.pass();
    {
        SCOPED_TRACE ("a missing manifest: the default roots");
        expectRoots (
            juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Brevont Audio/QUILLON"),
            factory);
    }

    const auto other = f.home.writeText ("Other/SFZPreloadManifest.json", "not json");
    // A new path must not inherit the roots of the previous manifest. Nor does an unreadable file
    // get the default roots, which are for a missing one.
    f.pool.configureQuillonHostPreload (other, profileForMode (SampleLoadingMode::fastDisk));
    EXPECT_FALSE (f.pool.getHostResourceRoots().has_value()) << "another manifest, and no manifest at that";
    f.pass();
    EXPECT_FALSE (f.pool.getHostResourceRoots().has_value());
    testing::internal::GetCapturedStderr();

    // An empty path turns the host preload off, and the answer is again the one given before the
    // first configure().
    f.pool.configureQuillonHostPreload ({}, profileForMode (SampleLoadingMode::fastDisk));
    EXPECT_FALSE (f.pool.getHostResourceRoots().has_value());
}

TEST (SharedSamplePoolHost, PreparedProgramsStatusFileAndPins)
{
    HostPreloadFixture f;
    const auto kick = f.addSample (f.home.getFolder().getChildFile ("Samples/Kick.wav"));
    const auto missing = f.home.getFolder().getChildFile ("Samples/Missing.wav");
    const auto good = f.writeProgram ("Good.qprog", { makeStateBlock (stateWith ({ kick })) });
    // The kick of this program can be loaded; the one missing sample is enough to count the whole
    // program as failed.
    const auto bad = f.writeProgram ("Bad.qprog", { makeStateBlock (stateWith ({ kick, missing })) });
    f.writeManifest ("sampleStart", { good, bad });

    testing::internal::CaptureStderr();
    f.configure();
    f.pool.runIdlePass();
    const auto errors = testing::internal::GetCapturedStderr();

    EXPECT_THAT (errors, HasSubstr ("QUILLON Program preload failed:  Some samples could not be loaded and were "
                                    "skipped: " +
                                    missing.getFullPathName().toStdString() + " (not found).\n"))
        << "the program's SFZ file (none here), then the load's warnings";
    EXPECT_THAT (errors, HasSubstr ("QUILLON Program preload: prepared 1 / 2 Programs\n"));
    EXPECT_EQ (f.pool.getNumPreparedPrograms(), 1u);

    const auto status = f.status.loadFileAsString();
    // Passing true keeps the "\n" in the result, so the comparison covers the complete line end.
    EXPECT_EQ (status.upToFirstOccurrenceOf ("\n", true, false), "{\r\n") << "CR LF line ends";
    const auto values = f.readStatus();
    std::vector<juce::String> keys;
    for (const auto& [key, value] : values)
        keys.push_back (key);
    EXPECT_EQ (keys, (std::vector<juce::String>{ "session", "mode", "ready", "total", "complete", "progress" }));
    EXPECT_EQ (f.statusValue ("session").toString(), "session-1");
    EXPECT_EQ (f.statusValue ("mode").toString(), "sampleStart");
    EXPECT_EQ ((int) f.statusValue ("ready"), 1);
    EXPECT_EQ ((int) f.statusValue ("total"), 2);
    // Complete means that the pass is over, not that it succeeded: it is set, with progress 1.0,
    // though only 1 of 2 programs is ready.
    EXPECT_TRUE ((bool) f.statusValue ("complete"));
    EXPECT_EQ ((double) f.statusValue ("progress"), 1.0);

    // The prepared program holds its instrument; the preloaded head is pinned though nothing plays it.
    f.pass();
    f.pass();
    EXPECT_TRUE (f.pool.containsKey (SharedSamplePool::makeKey (kick, headPlan())));

    // The last user goes: the prepared programs are dropped and everything is freed.
    f.pool.unregisterUser();
    f.pool.runIdlePass();
    EXPECT_EQ (f.pool.getNumPreparedPrograms(), 0u);
    EXPECT_EQ (f.pool.getNumEntries(), 0u);
}

// A program's instrument built from included files preloads what the included text names: its
// includes are read beside the program's SFZ file, as a load reads them.
TEST (SharedSamplePoolHost, AProgramOfIncludedFilesPreloadsTheirSamples)
{
    HostPreloadFixture f;
    const auto kick = f.addSample (f.home.getFolder().getChildFile ("Samples/Kick.wav"));
    // Kit.sfz itself is never written. Only its path matters, as the folder from which the
    // includes are found.
    const auto instrument = f.home.getFolder().getChildFile ("Kit/Kit.sfz");
    instrument.getParentDirectory().getChildFile ("maps").createDirectory();
    ASSERT_TRUE (instrument.getParentDirectory()
                     .getChildFile ("maps/kick.sfz")
                     .replaceWithText ("<region> key=36 sample=" + kick.getFullPathName() + "\n"));

    HostProgramState state;
    state.sfzPath = instrument.getFullPathName();
    // The text names no sample itself. $MAPS becomes maps, so the include leads to
    // Kit/maps/kick.sfz, and only there does the kick appear.
    state.documentText = "#define $MAPS maps\n<group>\n#include \"$MAPS/kick.sfz\"\n";
    f.writeManifest ("sampleStart", { f.writeProgram ("Kit.qprog", { makeStateBlock (state) }) });

    f.configure();
    f.pool.runIdlePass();
    EXPECT_EQ (f.pool.getNumPreparedPrograms(), 1u);

    f.pass();
    f.pass();
    EXPECT_TRUE (f.pool.containsKey (SharedSamplePool::makeKey (kick, headPlan())));
}

// Progress has two parts: programs fill the first 0.9 by the share that is ready, sample files the
// remaining 0.1 by the share that is done.
TEST (SharedSamplePoolHost, StatusProgressDuringPreparationAndSamplePreload)
{
    HostPreloadFixture f;
    juce::Array<juce::File> samples;
    for (int i = 0; i < 200; ++i)
        samples.add (f.addSample (f.home.getFolder().getChildFile ("Samples/s" + juce::String (i) + ".wav"), 64));

    // Four programs, one of which cannot be prepared (its sample is missing), then 200 sample files.
    juce::Array<juce::File> programs;
    for (int i = 0; i < 4; ++i)
        programs.add (f.writeProgram (
            "P" + juce::String (i) + ".qprog",
            { makeStateBlock (stateWith (i == 1 ? juce::Array<juce::File>{ f.home.getFolder().getChildFile ("no.wav") }
                                                : samples)) }));
    f.writeManifest ("sampleStart", programs);

    std::vector<double> beforeEachProgram;
    f.pool.setProgramPreparationObserver ([&] (const SharedSamplePool::QuillonProgramSnapshot&)
                                          { beforeEachProgram.push_back ((double) f.statusValue ("progress")); });
    int filesSeen = 0;
    // A value progress cannot have, so the test fails if the pass never gets to the file at index
    // 64.
    double beforeFile64 = -1.0;
    f.pool.setPreloadFileObserver (
        [&] (const juce::File&)
        {
            // The count is compared before it is raised, so this is the 65th call, with 64 files
            // done.
            if (filesSeen++ == 64)
                beforeFile64 = (double) f.statusValue ("progress");
        });

    testing::internal::CaptureStderr();
    f.configure();
    f.pool.runIdlePass();
    testing::internal::GetCapturedStderr();

    ASSERT_EQ (beforeEachProgram.size(), 4u);
    EXPECT_EQ (beforeEachProgram[0], 0.0);
    // 0.9 * 1 / 4 = 0.225. The second program fails, so the value stays until the third is ready:
    // 0.9 * 2 / 4 = 0.45.
    EXPECT_DOUBLE_EQ (beforeEachProgram[1], 0.225) << "one of four ready";
    EXPECT_DOUBLE_EQ (beforeEachProgram[2], 0.225) << "the failed program is not counted";
    EXPECT_DOUBLE_EQ (beforeEachProgram[3], 0.45);
    // 0.9 + 0.1 * 64 / 200 = 0.932. The file part starts at 0.9 even though one program failed,
    // and the missing no.wav is not among the 200.
    EXPECT_DOUBLE_EQ (beforeFile64, 0.932);
    EXPECT_EQ ((double) f.statusValue ("progress"), 1.0);
    EXPECT_EQ ((int) f.statusValue ("ready"), 3);
}

TEST (SharedSamplePoolHost, AManifestPublishedDuringPreparationStopsTheStepAndDiscardsItsLoad)
{
    HostPreloadFixture f;
    const auto kick = f.addSample (f.home.getFolder().getChildFile ("Samples/Kick.wav"));
    const auto one = f.writeProgram ("One.qprog", { makeStateBlock (stateWith ({ kick })) });
    const auto two = f.writeProgram ("Two.qprog", { makeStateBlock (stateWith ({ kick, kick })) });
    f.writeManifest ("sampleStart", { one, two });

    int programsSeen = 0;
    f.pool.setProgramPreparationObserver (
        [&] (const SharedSamplePool::QuillonProgramSnapshot&)
        {
            // Before the second program the host writes a new manifest, and its check is due.
            if (++programsSeen == 2)
            {
                // Written from inside the pass, with the clock moved beyond the 500 ms interval,
                // so the pool finds the new manifest while the second program is still in work.
                f.writeManifest ("off", {}, "session-2");
                f.clockMs += 600;
            }
        });

    testing::internal::CaptureStderr();
    f.configure();
    f.pool.runIdlePass();
    const auto errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ (programsSeen, 2);
    EXPECT_THAT (errors, Not (HasSubstr ("QUILLON Program preload: prepared")));
    EXPECT_EQ (f.pool.getNumPreparedPrograms(), 0u) << "the publication dropped the first program";
    EXPECT_FALSE ((bool) f.statusValue ("complete")) << "no final status for the stopped generation";
    EXPECT_EQ ((int) f.statusValue ("ready"), 1) << "the last status is the one written while it was current";

    f.pool.setProgramPreparationObserver ({});
    // The clock need not move: the stopped pass already published the new generation, and this one
    // only carries it out.
    f.pool.runIdlePass(); // the new generation's pass: mode off
    EXPECT_EQ (f.statusValue ("mode").toString(), "off");
    EXPECT_EQ ((int) f.statusValue ("ready"), 0);
    EXPECT_EQ ((int) f.statusValue ("total"), 0);
    EXPECT_TRUE ((bool) f.statusValue ("complete"));
    // With no programs and no files there is nothing to divide by, and progress is reported as
    // finished.
    EXPECT_EQ ((double) f.statusValue ("progress"), 1.0);
}

TEST (SharedSamplePoolHost, NoStatusIsWrittenWithoutUsersAndReconfiguringOnlyTheBudgetChangesNothing)
{
    // The false leaves the pool without a registered user, so that registerUser() below is the
    // only change between no status and a written one.
    HostPreloadFixture f{ false };
    f.writeManifest ("off", {});
    f.configure();
    f.pass();
    EXPECT_FALSE (f.status.exists()) << "no processor uses the pool";

    f.pool.registerUser();
    f.pass();
    ASSERT_TRUE (f.status.existsAsFile());
    const auto generation = f.pool.getPreloadGeneration();

    auto budgetOnly = profileForMode (SampleLoadingMode::fastDisk);
    budgetOnly.cacheBudgetBytes *= 2;
    f.configure (budgetOnly);
    f.pass();
    EXPECT_EQ (f.pool.getPreloadGeneration(), generation) << "the manifest was not read again";

    // The manifest is untouched here, so the rise in generation comes from the changed profile
    // alone.
    f.configure (profileForMode (SampleLoadingMode::slowDisk));
    f.pass();
    EXPECT_EQ (f.pool.getPreloadGeneration(), generation + 1) << "other head frames: read again at once";
}

TEST (SharedSamplePoolHost, AFullLibraryPreloadServesStreamedRequestsWithItsWholeSamples)
{
    HostPreloadFixture f;
    const auto kick = f.addSample (f.home.getFolder().getChildFile ("Samples/Kick.wav"), 8192);
    f.writeManifest ("fullLibrary", { f.writeProgram ("Kit.qprog", { makeStateBlock (stateWith ({ kick })) }) });
    f.configure();
    f.pool.runIdlePass();

    // The key of the default plan, that is, of the whole sample and not of its head.
    const auto whole = SharedSamplePool::makeKey (kick, SampleLoadPlan{});
    ASSERT_TRUE (f.pool.containsKey (whole));
    const auto entries = f.pool.getNumEntries();

    juce::String error;
    // The loader returns null, so a result can only come from the pool itself. The unchanged entry
    // count then shows that the whole sample was reused and no head was added beside it.
    const auto streamed = f.pool.getOrLoad (
        kick, headPlan(), [] (juce::String&) -> std::shared_ptr<const SampleData> { return nullptr; }, error);
    ASSERT_NE (streamed, nullptr) << error;
    EXPECT_TRUE (streamed->isFullyPreloaded()) << "the whole sample";
    EXPECT_EQ (f.pool.getNumEntries(), entries);

    // Another file the preload did not load is loaded whole as well, whatever the request's loader.
    const auto other = f.addSample (f.home.getFolder().getChildFile ("Samples/Other.wav"), 4096);
    const auto loaded = f.pool.getOrLoad (
        other, headPlan(), [] (juce::String&) -> std::shared_ptr<const SampleData> { return nullptr; }, error);
    ASSERT_NE (loaded, nullptr) << error;
    // The request asked for a head, yet the entry is stored under the key of the whole sample.
    EXPECT_TRUE (f.pool.containsKey (SharedSamplePool::makeKey (other, SampleLoadPlan{})));
}
} // namespace velmora::engine
