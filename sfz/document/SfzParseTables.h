#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/document/SfzOpcodeIndex.h"
#include "sfz/document/SfzTextBytes.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

/** The tables one parse of SFZ text keeps so that equal opcode names and values share one string: used
    by SfzParser only, on the thread that parses. They allocate as they grow. */
namespace velmora::sfz::sfz_parse_tables
{
inline juce::String textBetween (const char* start, const char* end)
{
    return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end));
}

/** An open-addressing table from runs of bytes to numbers, at most half full. The runs are not copied:
    they point into text that outlives the table. */
class RunTable
{
public:
    /** The number of the run, made by makeNumber (given the run's hash) the first time the run is met. */
    template <typename MakeNumber>
    std::uint32_t numberOf (std::string_view run, MakeNumber&& makeNumber)
    {
        if ((keys.size() + 1) * 2 > slots.size())
            grow();

        const auto hash = hashOfText (run);
        const auto mask = slots.size() - 1;
        auto slot = hash & mask;

        for (; slots[slot] != 0; slot = (slot + 1) & mask)
            if (const auto& key = keys[slots[slot] - 1]; key.hash == hash && sameText (key.run, run))
                return key.number;

        const auto number = makeNumber (hash);
        keys.push_back ({ run, hash, number });
        slots[slot] = static_cast<std::uint32_t> (keys.size());
        return number;
    }

private:
    struct Key
    {
        std::string_view run;
        std::uint32_t hash;
        std::uint32_t number;
    };

    void grow()
    {
        slots.assign (std::max<std::size_t> (256, slots.size() * 2), 0);
        const auto mask = slots.size() - 1;

        for (std::size_t i = 0; i < keys.size(); ++i)
        {
            auto slot = keys[i].hash & mask;
            while (slots[slot] != 0)
                slot = (slot + 1) & mask;

            slots[slot] = static_cast<std::uint32_t> (i + 1);
        }
    }

    std::vector<Key> keys;
    std::vector<std::uint32_t> slots; // key index + 1, 0 when free
};

/** The distinct opcode names of one parse, normalised, in a pool that the parsed blocks' indexes share:
    an opcode's name is a reference count on the pool's string, and its index entry is the name's number.
    Spellings that normalise alike ("LoKey", "lokey") get one number. */
class NameTable
{
public:
    std::uint32_t numberOf (std::string_view spelling)
    {
        return spellings.numberOf (spelling,
                                   [&] (std::uint32_t)
                                   {
                                       const auto* start = spelling.data();
                                       return numberOfNormalised (
                                           normaliseOpcodeName (textBetween (start, start + spelling.size())));
                                   });
    }

    const SfzOpcodeIndex::Name& operator[] (std::uint32_t number) const noexcept { return pool->names[number]; }

    const std::shared_ptr<SfzOpcodeIndex::NamePool>& getPool() const noexcept { return pool; }

private:
    std::uint32_t numberOfNormalised (juce::String name)
    {
        // The run stays valid in the pool: a juce::String keeps its text where it is when moved.
        const std::string_view text (name.toRawUTF8(), name.getNumBytesAsUTF8());
        return normalisedNames.numberOf (
            text,
            [&] (std::uint32_t hash)
            {
                pool->names.push_back ({ std::move (name), static_cast<std::uint32_t> (text.size()), hash });
                return static_cast<std::uint32_t> (pool->names.size() - 1);
            });
    }

    std::shared_ptr<SfzOpcodeIndex::NamePool> pool = std::make_shared<SfzOpcodeIndex::NamePool>();
    RunTable spellings, normalisedNames;
};

/** One trimmed juce::String per distinct run of value bytes met in a parse, so the many repeated values
    of a large file share their text (a copy is a reference count) instead of each being allocated.
    Number 0 is the empty value. */
class ValueTable
{
public:
    std::uint32_t numberOf (std::string_view run)
    {
        if (run.empty())
            return 0;

        return runs.numberOf (run,
                              [&] (std::uint32_t)
                              {
                                  values.push_back (textBetween (run.data(), run.data() + run.size()).trim());
                                  return static_cast<std::uint32_t> (values.size() - 1);
                              });
    }

    const juce::String& operator[] (std::uint32_t number) const noexcept { return values[number]; }

private:
    std::vector<juce::String> values{ juce::String() };
    RunTable runs;
};
} // namespace velmora::sfz::sfz_parse_tables
