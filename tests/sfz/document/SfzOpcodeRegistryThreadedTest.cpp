#include "sfz/document/SfzDocument.h"
#include "tests/support/ThreadsTogether.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::sfz
{
namespace
{
// Saves run on loader and message threads at once, and every writer registers its names on first use:
// threads registering the same and distinct names together (enough to fill new chunks of the registry)
// must each get one number per text, and read their blocks back whole.
TEST (SfzOpcodeRegistryThreaded, ThreadsRegisteringAtOnceShareOneNumberPerName)
{
    constexpr int numThreads = 8;
    constexpr int namesPerThread = 300;

    struct Outcome
    {
        std::vector<std::uint32_t> sharedIds;
        SfzBlock block;
    };
    std::vector<Outcome> outcomes (numThreads);

    const auto sharedName = [] (int i) { return "registry_shared" + juce::String (i); };
    const auto ownName = [] (int thread, int i) { return "registry_t" + juce::String (thread) + "_" + juce::String (i); };

    test::runOnThreadsTogether (
        numThreads,
        [&] (int t)
        {
            auto& outcome = outcomes[(std::size_t) t];
            for (int i = 0; i < namesPerThread; ++i)
            {
                // Half the threads walk the shared names backwards, so both orders race.
                const auto k = t % 2 == 0 ? i : namesPerThread - 1 - i;
                const SfzOpcodeIndex::RegisteredName shared (sharedName (k));
                outcome.sharedIds.push_back (shared.id());
                outcome.block.setRegisteredOpcode (shared, juce::String (k));

                // Names of this thread alone, set as code names and as registered ones in turn.
                const auto own = ownName (t, i);
                if (i % 2 == 0)
                    outcome.block.setOpcode (own.toRawUTF8(), "own" + juce::String (i));
                else
                    outcome.block.setRegisteredOpcode (SfzOpcodeIndex::RegisteredName (own), "own" + juce::String (i));
            }
        });

    for (int k = 0; k < namesPerThread; ++k)
    {
        const auto id = outcomes[0].sharedIds[(std::size_t) k];
        ASSERT_NE (id, SfzOpcodeIndex::RegisteredName::none);
        EXPECT_EQ (SfzOpcodeIndex::registeredName (id).text, sharedName (k));
        for (int t = 1; t < numThreads; ++t)
        {
            const auto at = t % 2 == 0 ? k : namesPerThread - 1 - k;
            EXPECT_EQ (outcomes[(std::size_t) t].sharedIds[(std::size_t) at], id) << sharedName (k) << " thread " << t;
        }
    }

    for (int t = 0; t < numThreads; ++t)
    {
        const auto& block = outcomes[(std::size_t) t].block;
        ASSERT_EQ (block.opcodes.size(), static_cast<std::size_t> (2 * namesPerThread));
        for (int i = 0; i < namesPerThread; ++i)
        {
            EXPECT_EQ (block.getLastOpcodeValue (sharedName (i)), juce::String (i));
            EXPECT_EQ (block.getLastOpcodeValue (ownName (t, i).toRawUTF8()), "own" + juce::String (i));

            const SfzOpcodeIndex::RegisteredName own (ownName (t, i));
            ASSERT_NE (block.findLastOpcode (own), nullptr) << own.text();
            EXPECT_EQ (block.findLastOpcode (own)->value, "own" + juce::String (i));
        }
    }
}
} // namespace
} // namespace velmora::sfz
