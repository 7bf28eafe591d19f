/*
 * Checks how the pool preloads sample folders: which files it takes, whether it keeps heads or
 * whole samples, what starts or stops a pass, and how the byte budget and the user count limit it.
 * Each test builds a PreloadFixture, writes WAV files into its temporary folders, sets a mode
 * through configure and then calls runIdlePass, which does the loading and evicting on the test's
 * own thread. Results are read back through cache keys, the entry count and the preload
 * generation. With the idle cache at its default of off, an entry that outlives a further pass
 * without a holder must be pinned.
 */
#include "engine/instrument/SharedSamplePool.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using test::TempFolder;
using test::TestWavSpec;
using test::writeTestWav;

constexpr int sampleFrames = 20000; // longer than any preloaded head

/** A stepped pool with one user and a library of WAV files in a factory and a user folder. */
struct PreloadFixture
{
    SharedSamplePool pool{ SharedSamplePool::ThreadMode::steppedByCaller };
    // Must stay above factory and library: members are initialised in declaration order, and both
    // of those read home.
    TempFolder home;
    juce::File factory = home.getFolder().getChildFile ("Factory");
    juce::File library = home.getFolder().getChildFile ("Library");

    PreloadFixture()
    {
        pool.registerUser();
        pool.runIdlePass(); // the first user's generation, with nothing configured
    }

    // Balances the constructor's registerUser. A test that unregisters this user has to register
    // one again before it ends.
    ~PreloadFixture() { pool.unregisterUser(); }

    // The first part of the path picks the folder the preload will find the file in, "Factory/" or
    // "Library/".
    juce::File addSample (const juce::String& relativePath)
    {
        TestWavSpec spec;
        spec.numFrames = sampleFrames;
        return writeTestWav (home, relativePath, spec);
    }

    static SampleLoadPlan wholePlan() { return {}; }

    // The head length is part of a streamed key, so the profile must have the same preloadFrames
    // as the preload used, or holds will miss.
    static SampleLoadPlan headPlan (const SampleLoadingProfile& profile)
    {
        SampleLoadPlan plan;
        plan.kind = SampleLoadPlan::stream;
        plan.profile = profile;
        return plan;
    }

    // Asks for the exact key of file and plan, so a whole sample in the pool does not count as a
    // held head.
    bool holds (const juce::File& file, const SampleLoadPlan& plan)
    {
        return pool.containsKey (SharedSamplePool::makeKey (file, plan));
    }

    /** The retained bytes of what the pool holds for the file, loaded again through the cache. */
    std::uint64_t retainedBytes (const juce::File& file, const SampleLoadPlan& plan)
    {
        // The loader yields nothing, so a miss gives 0 instead of decoding the file. A result
        // above 0 therefore proves that the pool already had the sample.
        juce::String error;
        const auto data = pool.getOrLoad (
            file, plan, [] (juce::String&) { return nullptr; }, error);
        return data != nullptr ? data->getRetainedMemoryBytes() : 0;
    }

    void configure (LibraryPreloadMode mode,
                    SampleLoadingProfile profile = profileForMode (SampleLoadingMode::fastDisk))
    {
        pool.configureLibraryPreload (mode, library, factory, profile);
    }
};
} // namespace

// Takes one pool through heads, whole samples and off. One WAV lies in each folder, so an entry
// count of 2 also shows that both folders are scanned.
TEST (SharedSamplePoolPreload, SampleStartsPinHeadsAndFullLibraryPinsWholeSamplesOfAudioFilesOnly)
{
    PreloadFixture f;
    const auto kick = f.addSample ("Factory/Drums/Kick.wav");
    const auto snare = f.addSample ("Library/Snare.WAV");
    f.home.writeText ("Library/Kit.sfz", "<region> sample=Snare.WAV");
    f.home.writeText ("Library/Notes.txt", "not audio");

    // A fullLoad profile would load nothing as heads: the preload takes the fastDisk one instead.
    f.configure (LibraryPreloadMode::sampleStarts, profileForMode (SampleLoadingMode::fullLoad));
    f.pool.runIdlePass();
    const auto heads = PreloadFixture::headPlan (profileForMode (SampleLoadingMode::fastDisk));
    EXPECT_TRUE (f.holds (kick, heads));
    EXPECT_TRUE (f.holds (snare, heads)) << "extensions compare in lower case";
    EXPECT_EQ (f.pool.getNumEntries(), 2u) << "the SFZ and text files are not loaded";
    // The bound is 20000 frames of 4 bytes, 80000 bytes for the whole file as floats.
    EXPECT_LT (f.retainedBytes (kick, heads), (std::uint64_t) sampleFrames * sizeof (float)) << "only the head is held";

    f.pool.runIdlePass();
    EXPECT_EQ (f.pool.getNumEntries(), 2u) << "pinned heads survive idle eviction";

    f.configure (LibraryPreloadMode::fullLibrary);
    f.pool.runIdlePass(); // unpinned heads go, whole samples come and are pinned
    // This pass would evict whole samples that were loaded but not pinned, since no one holds them
    // and the idle cache is off.
    f.pool.runIdlePass();
    EXPECT_TRUE (f.holds (kick, PreloadFixture::wholePlan()));
    EXPECT_TRUE (f.holds (snare, PreloadFixture::wholePlan()));
    EXPECT_FALSE (f.holds (kick, heads));
    // The whole 16-bit sample, kept as 16-bit values.
    EXPECT_GE (f.retainedBytes (kick, PreloadFixture::wholePlan()), (std::uint64_t) sampleFrames * sizeof (std::int16_t));

    f.configure (LibraryPreloadMode::off);
    f.pool.runIdlePass();
    f.pool.runIdlePass();
    EXPECT_EQ (f.pool.getNumEntries(), 0u) << "turning the preload off unpins everything";
}

TEST (SharedSamplePoolPreload, TheSameConfigurationOrABudgetOnlyChangeDoesNotRestart)
{
    PreloadFixture f;
    f.addSample ("Library/A.wav");
    f.configure (LibraryPreloadMode::sampleStarts);
    // Read after the first configure, so that the comparisons below count later restarts alone.
    const auto generation = f.pool.getPreloadGeneration();

    auto budgetOnly = profileForMode (SampleLoadingMode::fastDisk);
    budgetOnly.cacheBudgetBytes *= 4;
    f.configure (LibraryPreloadMode::sampleStarts);
    f.configure (LibraryPreloadMode::sampleStarts, budgetOnly);
    EXPECT_EQ (f.pool.getPreloadGeneration(), generation);

    // The generation moves by one here because the slowDisk head length differs from the fastDisk
    // one.
    f.configure (LibraryPreloadMode::sampleStarts, profileForMode (SampleLoadingMode::slowDisk));
    EXPECT_EQ (f.pool.getPreloadGeneration(), generation + 1) << "other head frames restart it";

    // Keeps the slowDisk profile of the call before, which leaves the library folder as the single
    // difference.
    f.pool.configureLibraryPreload (LibraryPreloadMode::sampleStarts, f.library.getChildFile ("Other"), f.factory,
                                    profileForMode (SampleLoadingMode::slowDisk));
    EXPECT_EQ (f.pool.getPreloadGeneration(), generation + 2) << "another folder restarts it";
}

TEST (SharedSamplePoolPreload, ANewConfigurationStopsARunningPassBeforeTheNextFile)
{
    PreloadFixture f;
    const juce::Array<juce::File> samples{ f.addSample ("Library/1.wav"), f.addSample ("Library/2.wav"),
                                           f.addSample ("Library/3.wav") };

    juce::Array<juce::File> seen;
    f.pool.setPreloadFileObserver (
        [&] (const juce::File& file)
        {
            // While the pass stands before its second file, the user picks another library folder.
            seen.add (file);
            // Reconfiguring inside the callback puts the change at a known point of the pass. The
            // test for exactly 2 makes it happen once.
            if (seen.size() == 2)
                f.pool.configureLibraryPreload (LibraryPreloadMode::fullLibrary,
                                                f.home.getFolder().getChildFile ("None"), {},
                                                profileForMode (SampleLoadingMode::fastDisk));
        });

    f.configure (LibraryPreloadMode::fullLibrary);
    f.pool.runIdlePass();
    // A count of 2 shows that the third file was never reached. It also guards the read of seen[0]
    // below.
    ASSERT_EQ (seen.size(), 2);
    // The scan order is not assumed: if 2.wav was seen first, then 2.wav must be held and the
    // other two must not.
    for (const auto& sample : samples)
        EXPECT_EQ (f.holds (sample, PreloadFixture::wholePlan()), sample == seen[0]) << sample.getFileName();

    f.pool.runIdlePass(); // the new generation's pass: an empty folder, and the old pin is gone
    f.pool.runIdlePass();
    EXPECT_EQ (f.pool.getNumEntries(), 0u);
}

TEST (SharedSamplePoolPreload, AFullLibraryStopsAtItsBudgetAndPinsNothingPastIt)
{
    PreloadFixture f;
    const auto a = f.addSample ("Library/a.wav");
    const auto b = f.addSample ("Library/b.wav");
    const auto c = f.addSample ("Library/c.wav");

    f.configure (LibraryPreloadMode::fullLibrary);
    f.pool.runIdlePass();
    // The budget is derived from the measured size of one sample, so the test does not depend on
    // how samples are stored.
    const auto oneSample = f.retainedBytes (a, PreloadFixture::wholePlan());
    ASSERT_GT (oneSample, 0u);

    // One and a half samples: the first fits, while a second would bring the total to two and pass
    // the limit.
    f.pool.setLibraryPreloadBudgetBytes (oneSample * 3 / 2);
    // Asking for fullLibrary again would be the same configuration and start nothing, so the mode
    // goes to sampleStarts and back.
    f.configure (LibraryPreloadMode::sampleStarts);
    f.configure (LibraryPreloadMode::fullLibrary); // a new generation under the lower budget
    f.pool.runIdlePass();
    f.pool.runIdlePass(); // what the budget left unpinned is evicted

    EXPECT_EQ (f.pool.getNumEntries(), 1u);
    // Any of the three may be the one that fitted, as the order of the scan is left open.
    const auto pinnedFirst = f.holds (a, PreloadFixture::wholePlan()) || f.holds (b, PreloadFixture::wholePlan()) ||
                             f.holds (c, PreloadFixture::wholePlan());
    EXPECT_TRUE (pinnedFirst);
}

TEST (SharedSamplePoolPreload, NothingLoadsWhileOffOrWithoutUsers)
{
    PreloadFixture f;
    f.addSample ("Library/a.wav");
    f.configure (LibraryPreloadMode::off);
    f.pool.runIdlePass();
    EXPECT_EQ (f.pool.getNumEntries(), 0u);

    f.pool.unregisterUser();
    f.configure (LibraryPreloadMode::fullLibrary);
    f.pool.runIdlePass();
    EXPECT_EQ (f.pool.getNumEntries(), 0u) << "a released pool preloads nothing";

    f.pool.registerUser(); // the first user after a release starts the preload again
    f.pool.runIdlePass();
    // No configure call came after registerUser, so the fullLibrary setting made while the pool
    // had no users was remembered.
    EXPECT_EQ (f.pool.getNumEntries(), 1u);
}
} // namespace velmora::engine
