#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzOpcodeText.h"
#include "tests/support/ThreadsTogether.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::sfz
{
namespace
{
// Saves and edits format numbers on loader and message threads at once: threads keeping the same and
// distinct texts together (enough to fill new chunks of the pool) must each get the one text of a
// spelling, whole, and the number texts they format must read as made.
TEST (SfzOpcodeTextThreaded, ThreadsKeepingTextsAtOnceShareOneTextPerSpelling)
{
    constexpr int numThreads = 8;
    constexpr int textsPerThread = 400;

    std::vector<std::vector<const juce::String*>> shared (numThreads);
    std::vector<std::vector<SfzOpcodeText>> own (numThreads);
    const auto sharedSpelling = [] (int i) { return "threaded_shared_" + juce::String (i); };
    const auto ownSpelling = [] (int t, int i) { return "threaded_t" + juce::String (t) + "_" + juce::String (i); };

    test::runOnThreadsTogether (numThreads,
                                [&] (int t)
                                {
                                    for (int i = 0; i < textsPerThread; ++i)
                                    {
                                        const auto k = t % 2 == 0 ? i : textsPerThread - 1 - i;
                                        const auto spelling = sharedSpelling (k);
                                        const auto kept = SfzOpcodeText::kept (spelling.toRawUTF8());
                                        shared[(std::size_t) t].push_back (&kept.text());
                                        own[(std::size_t) t].push_back (
                                            SfzOpcodeText::kept (ownSpelling (t, i).toRawUTF8()));
                                        EXPECT_EQ (formatFixedTrimmed (k * 0.125 - 7.0, 3),
                                                   juce::String (k * 0.125 - 7.0, 3, false).trimCharactersAtEnd ("0")
                                                       .trimCharactersAtEnd ("."));
                                    }
                                });

    for (int k = 0; k < textsPerThread; ++k)
    {
        const auto* text = shared[0][(std::size_t) k];
        EXPECT_EQ (*text, sharedSpelling (k));
        for (int t = 1; t < numThreads; ++t)
            EXPECT_EQ (shared[(std::size_t) t][(std::size_t) (t % 2 == 0 ? k : textsPerThread - 1 - k)], text);
    }

    for (int t = 0; t < numThreads; ++t)
        for (int i = 0; i < textsPerThread; ++i)
            EXPECT_EQ (own[(std::size_t) t][(std::size_t) i], ownSpelling (t, i));
}
} // namespace
} // namespace velmora::sfz
