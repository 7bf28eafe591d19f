/*
 * Pins down how the typeface cache finds, creates, forgets and shares its entries. Lookups go by
 * the address of the font bytes alone; a miss tries to build a typeface, and only a successful
 * result is kept. The cache is one instance for the whole process, so its entries and the creation
 * counter carry over between tests, and a test that deletes it has to leave later ones a
 * consistent state.
 */
#include "ui/kit/EmbeddedTypefaceCache.h"
#include "ui/kit/EmbeddedFonts.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmora::ui::test
{
namespace
{
using fonts::MontserratFace;

// Gives the same bytes at another address, which the cache must treat as a different font.
juce::MemoryBlock copyOf (const fonts::Resource& resource)
{
    return { resource.data, resource.size };
}

TEST (EmbeddedTypefaceCache, TheAddressIsTheKey)
{
    const auto regular = fonts::montserrat (MontserratFace::regular);
    const auto first = EmbeddedTypefaceCache::get (regular.data, regular.size);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (EmbeddedTypefaceCache::get (regular.data, regular.size), first);
    // Twelve bytes could not make this font, so getting the first typeface back shows that a hit
    // is decided before the size matters.
    EXPECT_EQ (EmbeddedTypefaceCache::get (regular.data, 12), first) << "another size, same address";

    // Identical bytes at two other addresses make two more typefaces.
    const auto copyA = copyOf (regular), copyB = copyOf (regular);
    const auto a = EmbeddedTypefaceCache::get (copyA.getData(), copyA.getSize());
    const auto b = EmbeddedTypefaceCache::get (copyB.getData(), copyB.getSize());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a, b);
    EXPECT_NE (a, first);
    EXPECT_EQ (a->getName(), "Montserrat");
}

TEST (EmbeddedTypefaceCache, BytesThatMakeNoFontGiveNullAndAreTriedAgain)
{
    // A fixed pattern starting 7, 38, 69, 100, which matches no font file signature, so creation
    // fails the same way on each run.
    juce::MemoryBlock garbage (4096);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) (i * 31 + 7);

    // The counter is shared by the whole process, so only differences from a starting value mean
    // anything.
    const auto before = detail::embeddedTypefaceCreations.load();
    EXPECT_EQ (EmbeddedTypefaceCache::get (garbage.getData(), garbage.getSize()), nullptr);
    EXPECT_EQ (EmbeddedTypefaceCache::get (garbage.getData(), garbage.getSize()), nullptr);
    EXPECT_EQ (detail::embeddedTypefaceCreations.load() - before, 2) << "the cached null is not kept";

    // The same address holding a font later makes one, and from then on it is cached.
    const auto regular = fonts::montserrat (MontserratFace::regular);
    juce::MemoryBlock buffer (regular.size);
    // copyFrom below writes into the block's existing storage, so this address stays valid and
    // first stands for no font, then for a real one.
    const auto* address = buffer.getData();
    EXPECT_EQ (EmbeddedTypefaceCache::get (address, 0), nullptr);
    buffer.copyFrom (regular.data, 0, regular.size);
    const auto made = EmbeddedTypefaceCache::get (address, regular.size);
    ASSERT_NE (made, nullptr);
    const auto afterMade = detail::embeddedTypefaceCreations.load();
    EXPECT_EQ (EmbeddedTypefaceCache::get (address, regular.size), made);
    EXPECT_EQ (detail::embeddedTypefaceCreations.load(), afterMade);

    EXPECT_EQ (EmbeddedTypefaceCache::get (nullptr, 0), nullptr);
}

TEST (EmbeddedTypefaceCache, ADeletedCacheIsBuiltAgainEmpty)
{
    const auto bold = fonts::montserrat (MontserratFace::bold);
    // Holding this pointer across the deletion also keeps its object's memory from being reused,
    // so the later inequality really means a new typeface.
    const auto before = EmbeddedTypefaceCache::get (bold.data, bold.size);
    ASSERT_NE (before, nullptr);

    EmbeddedTypefaceCache::deleteInstance();
    // Asks without creating, since get() would build the cache again and hide the deletion.
    EXPECT_EQ (EmbeddedTypefaceCache::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (before->getStyle(), "Bold") << "a typeface lives on while someone holds it";

    const auto after = EmbeddedTypefaceCache::get (bold.data, bold.size);
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after, before);
    EXPECT_EQ (EmbeddedTypefaceCache::get (bold.data, bold.size), after);

    // JUCE's own font cache still holds faces of the deleted cache; later tests compare with the new one.
    juce::Typeface::clearTypefaceCache();
}

TEST (EmbeddedTypefaceCacheThreaded, TwoThreadsAskingForOneFaceGetTheSameTypeface)
{
    for (int round = 0; round < 4; ++round)
    {
        // A fresh address each round, so both threads race on its creation.
        const auto bytes = copyOf (fonts::montserrat (MontserratFace::medium));
        juce::Typeface::Ptr results[2];
        std::thread threads[2];
        // A starting gate: each thread counts itself in and spins until the count is 2, so that
        // neither call to get() begins before both threads are running.
        std::atomic<int> ready{ 0 };
        for (int t = 0; t < 2; ++t)
            threads[t] = std::thread (
                [&, t]
                {
                    ++ready;
                    while (ready.load() < 2)
                        std::this_thread::yield();
                    results[t] = EmbeddedTypefaceCache::get (bytes.getData(), bytes.getSize());
                });
        // Joining comes before the results are read and before the ASSERT, which may return early:
        // destroying a thread that is still joinable ends the program.
        for (auto& thread : threads)
            thread.join();

        ASSERT_NE (results[0], nullptr);
        EXPECT_EQ (results[0], results[1]) << "round " << round;
    }
}

} // namespace
} // namespace velmora::ui::test
