#include "sfz/opcodes/SfzMicrotuningOpcodeCodec.h"

#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::sfz
{
namespace
{
constexpr double maxPitchClassCents = 100.0;
constexpr int maxKey = 127;

const juce::String centsOpcode ("brevont_scale_cents");
const juce::String noteCentsOpcode ("brevont_scale_note_cents");
const juce::String keyOpcode ("brevont_scale_key");

// The scale lives in the first global block only; the same opcodes anywhere else mean nothing.
template <typename Document>
auto* findFirstGlobalBlock (Document& document)
{
    decltype (&document.blocks.front()) found = nullptr;
    for (auto& block : document.blocks)
        if (block.type == SfzHeaderType::global)
            return &block;
    return found;
}

// Splits at every "," that is not inside a pair of double or single quotes. Tokens keep their quotes;
// the number parser removes them.
juce::StringArray splitList (const juce::String& value)
{
    juce::StringArray tokens;
    juce::String token;
    juce::juce_wchar openQuote = 0;

    for (auto p = value.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (openQuote != 0)
        {
            if (c == openQuote)
                openQuote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            openQuote = c;
        }
        else if (c == ',')
        {
            tokens.add (token);
            token.clear();
            continue;
        }

        token += c;
    }

    tokens.add (token);
    return tokens;
}

// Token i fills entry i; entries without a token stay 0. A token that is empty, not a number, or not
// finite (an infinite pitch offset would reach the voices) reads as 0.
template <typename Entries>
void readList (const juce::String& value, Entries& entries, double limit)
{
    entries.fill (0.0);
    const auto tokens = splitList (value);

    for (int i = 0; i < std::min (tokens.size(), (int) entries.size()); ++i)
        entries[(std::size_t) i] = std::clamp (parseFiniteDouble (tokens[i].trim()).value_or (0.0), -limit, limit);
}

// Three decimals keep a thousandth of a cent, far below what anyone hears; exact ties round away from
// zero. A non-finite offset (std::clamp passes NaN through) is written as 0, never as "nan" or "inf".
template <typename Entries>
juce::String writeList (const Entries& entries, double limit)
{
    juce::StringArray texts;
    texts.ensureStorageAllocated ((int) entries.size());
    for (const auto entry : entries)
        texts.add (formatFixedHalfAwayFromZero (std::isfinite (entry) ? std::clamp (entry, -limit, limit) : 0.0, 3));
    return texts.joinIntoString (",");
}
} // namespace

MicrotuningScale SfzMicrotuningOpcodeCodec::read (const SfzDocument& document)
{
    MicrotuningScale scale;

    const auto* global = findFirstGlobalBlock (document);
    if (global == nullptr || ! (global->hasOpcode (centsOpcode) || global->hasOpcode (noteCentsOpcode)))
        return scale;

    if (global->hasOpcode (centsOpcode))
        readList (global->getLastOpcodeValue (centsOpcode), scale.cents, maxPitchClassCents);

    if (global->hasOpcode (noteCentsOpcode))
    {
        readList (global->getLastOpcodeValue (noteCentsOpcode), scale.noteCents,
                  std::numeric_limits<double>::infinity());
        scale.noteCentsEnabled = true;
    }

    scale.active = scale.hasActiveCents();

    if (global->hasOpcode (keyOpcode))
        if (const auto key = parseMidiNote (global->getLastOpcodeValue (keyOpcode)))
            scale.key = std::clamp (*key, 0, maxKey);

    return scale;
}

bool SfzMicrotuningOpcodeCodec::write (SfzDocument& document, const MicrotuningScale& scale)
{
    if (document.blocks.empty())
        return false;

    auto* global = findFirstGlobalBlock (document);

    if (! scale.hasActiveCents())
    {
        // An untuned scale leaves no trace, so a key without offsets is not kept either.
        if (global != nullptr)
            global->removeOpcodes ({ centsOpcode, noteCentsOpcode, keyOpcode });
        return true;
    }

    if (global == nullptr)
        global = &document.insertBlock (0, SfzHeaderType::global, 0);

    global->setOpcode (centsOpcode, writeList (scale.cents, maxPitchClassCents));

    // Per-note offsets are written as they are: an imported keyboard map may move a note by more than a
    // semitone.
    if (scale.noteCentsEnabled)
        global->setOpcode (noteCentsOpcode, writeList (scale.noteCents, std::numeric_limits<double>::infinity()));
    else
        global->removeOpcode (noteCentsOpcode);

    global->setOpcode (keyOpcode, juce::String (std::clamp (scale.key, 0, maxKey)));
    return true;
}
} // namespace velmora::sfz
