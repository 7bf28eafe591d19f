/*
 * Checks how a voice is found for a new note and how re-pitch voices are released when their
 * phrase ends. Both tests build a pool of 160 voices of which the first few sound, call the
 * function under test on the raw array, and then read the state of the voices.
 */
#include "engine/voice/VoiceAllocator.h"
#include "engine/voice/VoiceStopController.h"
#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;
using namespace velmora::engine;

namespace
{
std::shared_ptr<const PlaybackInstrument> oneRegion()
{
    return test::makeInstrument ({ test::makePlaybackRegion (test::makeSineSample (440.0, 4800)) });
}

// Voice i starts with order i + 1, so voice 0 is the oldest, unless equal orders are asked for.
// The voices after the sounding ones are left unstarted and count as free.
struct Pool
{
    explicit Pool (int sounding, bool equalOrders = false) : voices (160)
    {
        for (int i = 0; i < sounding; ++i)
        {
            voices[(size_t) i].prepare (48000.0);
            voices[(size_t) i].start (instrument, 0, 60, 100, equalOrders ? 5 : (std::uint64_t) i + 1, {}, false, 1.0f,
                                      false);
        }
    }

    // The pointer must point into this pool, since the index is a plain pointer difference.
    int indexOf (const SamplerVoice* voice) const { return (int) (voice - voices.data()); }

    // Declared before the voices, so it is destroyed after them.
    std::shared_ptr<const PlaybackInstrument> instrument = oneRegion();
    std::vector<SamplerVoice> voices;
};
} // namespace

TEST (VoiceAllocator, CutsTheOldestAboveTheBudgetAndReturnsAFreeVoice)
{
    struct Case
    {
        const char* name;
        int sounding;
        bool equalOrders;
        int excluded; // -1 none
        int firstCut;
        int cutCount;
        int returned;
    };

    // The cuts leave 127 uncut voices, which makes the new note the 128th: 130 sounding need 130 -
    // 127 = 3 cuts and 160 need 33. With no free voice left, the oldest cut voice is handed out.
    const Case cases[] = {
        { "128 sounding: one cut, a free voice taken", 128, false, -1, 0, 1, 128 },
        { "130 sounding: three cut", 130, false, -1, 0, 3, 130 },
        { "160 sounding: 33 cut, the oldest cut taken", 160, false, -1, 0, 33, 0 },
        { "equal start orders go by pool index", 160, true, -1, 0, 33, 0 },
        { "the excluded oldest voice is never cut or taken", 160, false, 0, 1, 33, 1 },
        { "127 sounding: nothing cut", 127, false, -1, 0, 0, 127 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Pool pool (c.sounding, c.equalOrders);
        const SamplerVoice* excluded = c.excluded >= 0 ? &pool.voices[(size_t) c.excluded] : nullptr;

        auto* chosen = VoiceAllocator::findVoiceForStart (pool.voices.data(), 160, excluded);
        ASSERT_NE (chosen, nullptr);
        EXPECT_EQ (pool.indexOf (chosen), c.returned);

        for (int i = 0; i < c.sounding; ++i)
        {
            const auto expectCut = i >= c.firstCut && i < c.firstCut + c.cutCount;
            EXPECT_EQ (pool.voices[(size_t) i].shortFading, expectCut) << "voice " << i;
            // A cut only starts a short fade, so the voice must remain active and fade out instead
            // of stopping dead.
            EXPECT_TRUE (pool.voices[(size_t) i].active) << "voice " << i;
        }
    }
}

TEST (VoiceStopController, ReleasesRepitchVoicesWhosePhraseNoHeldNoteContinues)
{
    Pool pool (4);
    auto& listed = pool.voices[0];
    auto& unlisted = pool.voices[1];
    auto& byContext = pool.voices[2]; // no phrase id: its key is the hash of its context "Group 1"
    auto& plain = pool.voices[3];     // no glide: never a re-pitch voice

    listed.portamento.mode = PortamentoVoiceState::modeRepitch;
    listed.phraseId = 11;
    // Glide-in counts as re-pitch here because its fade is enabled.
    unlisted.portamento.mode = PortamentoVoiceState::modeGlideIn;
    unlisted.portamento.fadeEnabled = true;
    unlisted.phraseId = 12;
    byContext.portamento.mode = PortamentoVoiceState::modeRepitch;

    // Phrase 12 is missing from the list, so unlisted is the one voice of the four that must be
    // released.
    const std::int64_t held[] = { 11, juce::String ("Group 1").hashCode64() };
    VoiceStopController::releasePortamentoRepitchVoicesOutsideContexts (pool.voices.data(), 160, nullptr, held, 2);

    const auto releasing = [] (const SamplerVoice& v) { return v.envelopes[SamplerVoice::ampEnvelope].isReleasing(); };
    EXPECT_FALSE (releasing (listed));
    EXPECT_TRUE (releasing (unlisted));
    EXPECT_FALSE (releasing (byContext));
    EXPECT_FALSE (releasing (plain));

    // No list: every re-pitch voice goes.
    VoiceStopController::releasePortamentoRepitchVoicesOutsideContexts (pool.voices.data(), 160, nullptr, nullptr, 0);
    EXPECT_TRUE (releasing (listed));
    EXPECT_TRUE (releasing (byContext));
    EXPECT_FALSE (releasing (plain));
}
