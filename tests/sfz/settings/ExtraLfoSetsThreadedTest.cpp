#include "sfz/settings/ExtraLfoSettings.h"
#include "tests/support/ThreadsTogether.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora
{
namespace
{
ExtraLfoSet setOf (float pitchCents, int numLfos = 1)
{
    ExtraLfoSet set;
    set.numLfos = numLfos;
    set.lfos[(size_t) numLfos - 1].pitchCents = pitchCents;
    return set;
}

// A set of no LFO is no set; equal sets share their id, and a set stays what it was added as.
TEST (ExtraLfoSets, EqualSetsShareAnIdAndNoLfoIsNone)
{
    EXPECT_TRUE (ExtraLfoSets::add (ExtraLfoSet{}).isEmpty());
    EXPECT_EQ (ExtraLfoSets::find ({}), nullptr);
    EXPECT_EQ (ExtraLfoSets::find ({ 0xffffffffu }), nullptr);

    const auto first = ExtraLfoSets::add (setOf (12.5f));
    const auto again = ExtraLfoSets::add (setOf (12.5f));
    const auto other = ExtraLfoSets::add (setOf (12.5f, 2));
    EXPECT_FALSE (first.isEmpty());
    EXPECT_EQ (first, again);
    EXPECT_NE (first, other);
    ASSERT_NE (ExtraLfoSets::find (other), nullptr);
    EXPECT_EQ (*ExtraLfoSets::find (other), setOf (12.5f, 2));
}

// Loads on several threads add sets while voices read the ones already handed to them: each thread gets
// one id per distinct set, the same as the others for a set they share, and reads every set back whole,
// enough of them to fill new blocks of the store meanwhile.
TEST (ExtraLfoSetsThreaded, ThreadsAddingAtOnceShareOneIdPerSetAndReadThemWhole)
{
    constexpr int numThreads = 6;
    constexpr int setsPerThread = 200;
    std::vector<std::vector<ExtraLfoSetId>> shared (numThreads), own (numThreads);

    test::runOnThreadsTogether (numThreads,
                                [&] (int t)
                                {
                                    for (int i = 0; i < setsPerThread; ++i)
                                    {
                                        const auto k = t % 2 == 0 ? i : setsPerThread - 1 - i;
                                        shared[(size_t) t].push_back (ExtraLfoSets::add (setOf (1000.0f + (float) k)));
                                        own[(size_t) t].push_back (ExtraLfoSets::add (setOf ((float) (t * 10000 + i), 3)));
                                        // What a voice does with an id it was given: read the set.
                                        const auto* read = ExtraLfoSets::find (own[(size_t) t].back());
                                        ASSERT_NE (read, nullptr);
                                        EXPECT_EQ (read->lfos[2].pitchCents, (float) (t * 10000 + i));
                                    }
                                });

    for (int k = 0; k < setsPerThread; ++k)
    {
        const auto id = shared[0][(size_t) k];
        ASSERT_NE (ExtraLfoSets::find (id), nullptr);
        EXPECT_EQ (*ExtraLfoSets::find (id), setOf (1000.0f + (float) k));
        for (int t = 1; t < numThreads; ++t)
            EXPECT_EQ (shared[(size_t) t][(size_t) (t % 2 == 0 ? k : setsPerThread - 1 - k)], id);
    }
    for (int t = 0; t < numThreads; ++t)
        for (int i = 0; i < setsPerThread; ++i)
            EXPECT_EQ (*ExtraLfoSets::find (own[(size_t) t][(size_t) i]), setOf ((float) (t * 10000 + i), 3));
}
} // namespace
} // namespace velmora
