#include "sfz/settings/ExtraLfoSettings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace velmora
{
bool ExtraLfoSettings::isAudible() const noexcept
{
    if (pitchCents != 0.0f || volumeDb != 0.0f || pan != 0.0f || lfo.movesVoice())
        return true;
    for (size_t k = 0; k < 2; ++k)
        if (cutoffCents[k] != 0.0f || resonanceDb[k] != 0.0f)
            return true;
    for (const auto hz : rateSwingHz)
        if (hz != 0.0f)
            return true;
    return false;
}

bool ExtraLfoSet::movesEq() const noexcept
{
    for (int k = 0; k < numLfos && k < maxLfos; ++k)
        if (lfos[(size_t) k].lfo.movesEq())
            return true;
    return false;
}

namespace
{
// Room for 65536 sets, in blocks that are made as they fill and never move, so that find() reads a
// block's address without a lock once add() has published it.
constexpr std::uint32_t setsPerBlock = 64;
constexpr std::uint32_t numBlocks = 1024;

struct Block
{
    std::array<ExtraLfoSet, setsPerBlock> sets{};
};

struct Store
{
    std::mutex lock;
    std::array<std::unique_ptr<Block>, numBlocks> owned;
    std::array<std::atomic<const Block*>, numBlocks> published{};
    std::unordered_multimap<std::size_t, std::uint32_t> byHash;
    std::uint32_t count = 0;
};

Store& store()
{
    static Store instance;
    return instance;
}

std::size_t hashOf (const ExtraLfoSet& set)
{
    auto hash = std::hash<int>{}(set.numLfos);
    const auto mix = [&hash] (float value) { hash = hash * 1000003u ^ std::hash<float>{}(value); };
    for (const auto& extra : set.lfos)
    {
        mix (extra.lfo.frequency);
        mix ((float) extra.lfo.waveform);
        mix (extra.pitchCents);
        mix (extra.volumeDb);
        mix (extra.pan);
        mix (extra.cutoffCents[0]);
        mix (extra.lfo.amplitudePercent);
        mix (extra.lfo.widthPercent);
    }
    return hash;
}
} // namespace

ExtraLfoSetId ExtraLfoSets::add (const ExtraLfoSet& set)
{
    if (set.numLfos <= 0)
        return {};

    auto& s = store();
    const std::scoped_lock held (s.lock);
    const auto hash = hashOf (set);
    const auto [first, last] = s.byHash.equal_range (hash);
    for (auto it = first; it != last; ++it)
        if (const auto* known = find ({ it->second }); known != nullptr && *known == set)
            return { it->second };

    if (s.count >= setsPerBlock * numBlocks)
        return {};

    const auto index = s.count;
    const auto blockIndex = index / setsPerBlock;
    if (s.owned[blockIndex] == nullptr)
        s.owned[blockIndex] = std::make_unique<Block>();
    s.owned[blockIndex]->sets[index % setsPerBlock] = set;
    // The release publishes the set's values along with the block to a reader that sees the count's id.
    s.published[blockIndex].store (s.owned[blockIndex].get(), std::memory_order_release);
    ++s.count;
    const ExtraLfoSetId id{ index + 1 };
    s.byHash.emplace (hash, id.value);
    return id;
}

const ExtraLfoSet* ExtraLfoSets::find (ExtraLfoSetId id) noexcept
{
    if (id.value == 0 || id.value > setsPerBlock * numBlocks)
        return nullptr;
    const auto index = id.value - 1;
    const auto* block = store().published[index / setsPerBlock].load (std::memory_order_acquire);
    return block != nullptr ? &block->sets[index % setsPerBlock] : nullptr;
}
} // namespace velmora
