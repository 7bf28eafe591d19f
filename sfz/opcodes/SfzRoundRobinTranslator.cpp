#include "sfz/opcodes/SfzRoundRobinTranslator.h"

#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzUnitClamp.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/TextAddressTable.h"
#include "sfz/structure/InstrumentStructure.h"
#include "sfz/structure/RoundRobinLaneLabel.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace velmora::sfz
{
namespace
{
/** The bounds and counts of one translation, each distinct value text read once: the regions of a
    large instrument repeat a few values many times. */
class ValueReader
{
public:
    // A bound that is no number (absent, empty or NaN) takes the fallback; infinities clamp like any value.
    double readBound (const SfzOpcode* opcode, double fallback)
    {
        const auto value = opcode != nullptr ? numbers.get (opcode->value, parseNumber) : std::nullopt;
        if (! value || std::isnan (*value))
            return fallback;

        return clampUnit (*value);
    }

    std::optional<int> readCount (const SfzOpcode* opcode)
    {
        if (opcode == nullptr)
            return std::nullopt;

        return counts.get (opcode->value,
                           [] (const juce::String& text) -> std::optional<int>
                           {
                               if (const auto value = parseInteger (text))
                                   return juce::jmax (*value, 0);

                               return std::nullopt;
                           });
    }

private:
    static std::optional<double> parseNumber (const juce::String& text) { return parseDoubleValue (text); }

    TextAddressTable<std::optional<double>> numbers;
    TextAddressTable<std::optional<int>> counts;
};

// The run of decimal digits that ends the text: where it starts and its value, saturating at INT_MAX.
struct TrailingNumber
{
    int start = 0;
    int value = 0;
    bool present = false;
};

TrailingNumber findTrailingNumber (const juce::String& text)
{
    TrailingNumber number;
    number.start = text.length();
    while (number.start > 0 && juce::CharacterFunctions::isDigit (text[number.start - 1]))
        --number.start;

    number.present = number.start < text.length();
    for (auto i = number.start; i < text.length(); ++i)
    {
        const auto digit = static_cast<int> (text[i] - '0');
        number.value = number.value > (INT_MAX - digit) / 10 ? INT_MAX : number.value * 10 + digit;
    }
    return number;
}

// A random lane inherited from its group is named after the group when the label reads as a numbered
// round-robin step ("RR 2", "Round Robin 3"); every other random group shares the lane "RR1".
juce::String makeInheritedRandomLaneLabel (const juce::String& groupLabel)
{
    const auto text = groupLabel.trim();
    const auto number = findTrailingNumber (text);
    if (number.present && number.value >= 1)
    {
        const auto prefix = RoundRobinLaneLabel::normaliseWord (text.substring (0, number.start));
        if (prefix == "rr" || prefix == "roundrobin")
            return text;
    }

    return "RR1";
}

juce::String trimTrailingLaneSeparator (juce::String text)
{
    for (;;)
    {
        text = text.trimEnd();
        if (text.isEmpty() || ! (text.endsWithChar ('-') || text.endsWithChar ('_')))
            return text;

        text = text.dropLastCharacters (1);
    }
}

// The cycle's caption: the group label without its step suffix ("Snare RR2" shows "Snare"), or a
// generic caption for regions outside any labelled group.
juce::String makeCaption (const SfzRoundRobinTranslator::RegionRoundRobin& entry)
{
    const auto label = entry.groupLabel.trim();
    if (label.isEmpty())
    {
        if (entry.kind == 2)
            return "Random Round Robin";

        return entry.length < 1 ? juce::String ("Round Robin") : "Round Robin x" + juce::String (entry.length);
    }

    if (! entry.inheritedFromGroup)
        return label;

    const auto number = findTrailingNumber (label);
    if (number.present && (number.value == entry.position || entry.position < 1))
    {
        const auto base = label.substring (0, number.start).trimEnd();
        for (const auto* ending : { "round robin", "roundrobin", "rr" })
        {
            if (base.endsWithIgnoreCase (ending))
            {
                const auto rest = trimTrailingLaneSeparator (base.dropLastCharacters ((int) strlen (ending)));
                return rest.isNotEmpty() ? rest : label;
            }
        }
    }

    return label;
}

/** The lane label of the last region asked about: neighbouring regions mostly share their lane, and
    making the label formats numbers. */
class LaneLabels
{
public:
    const juce::String& get (int kind, int position, double low, double high)
    {
        if (! valid || kind != lastKind || position != lastPosition || low != lastLow || high != lastHigh)
        {
            label = RoundRobinLaneLabel::make (static_cast<RoundRobinKind> (kind), position, low, high);
            lastKind = kind;
            lastPosition = position;
            lastLow = low;
            lastHigh = high;
            valid = true;
        }

        return label;
    }

private:
    bool valid = false;
    int lastKind = 0, lastPosition = 0;
    double lastLow = 0.0, lastHigh = 0.0;
    juce::String label;
};
/** A region's own round-robin opcodes, the last of each name as findLastOpcode gives it (and noted as
    read as it notes them), found in one walk over the region's few opcodes rather than one lookup per
    name: every region of every load is asked. */
struct OwnRoundRobinOpcodes
{
    const SfzOpcode* position = nullptr;
    const SfzOpcode* length = nullptr;
    const SfzOpcode* low = nullptr;
    const SfzOpcode* high = nullptr;

    explicit OwnRoundRobinOpcodes (const SfzBlock& block)
    {
        static constexpr std::string_view positionName ("seq_position"), lengthName ("seq_length"),
            lowName ("lorand"), highName ("hirand");

        for (const auto& opcode : block.opcodes)
        {
            const auto name = utf8BytesOf (opcode.name);
            if (name.empty() || (name.front() != 's' && name.front() != 'l' && name.front() != 'h'))
                continue;

            if (name == positionName)
                position = &opcode;
            else if (name == lengthName)
                length = &opcode;
            else if (name == lowName)
                low = &opcode;
            else if (name == highName)
                high = &opcode;
        }

        for (const auto& [found, name] : { std::pair{ position, positionName }, std::pair{ length, lengthName },
                                           std::pair{ low, lowName }, std::pair{ high, highName } })
            if (found != nullptr)
                SfzOpcodeReads::note (name);
    }
};
} // namespace

void SfzRoundRobinTranslator::applyInheritedOpcodes (InheritedState& state, const SfzBlock& header, bool fromGroup)
{
    ValueReader values;

    if (const auto label = header.getLastOpcodeValue ("group_label").trim(); label.isNotEmpty())
        state.groupLabel = label;

    if (const auto length = values.readCount (header.findLastOpcode ("seq_length")))
        state.sequenceLength = *length;

    if (const auto position = values.readCount (header.findLastOpcode ("seq_position")))
    {
        state.sequencePosition = *position;
        state.hasSequencePosition = *position > 0;
        if (fromGroup)
            state.declaresRoundRobin = true;
    }

    const auto* low = header.findLastOpcode ("lorand");
    const auto* high = header.findLastOpcode ("hirand");
    if ((low != nullptr && low->value.isNotEmpty()) || (high != nullptr && high->value.isNotEmpty()))
    {
        state.hasRandomRange = true;
        state.randomLow = values.readBound (low, 0.0);
        state.randomHigh = values.readBound (high, 1.0);
        if (fromGroup)
            state.declaresRoundRobin = true;
    }
}

SfzRoundRobinTranslator::Result SfzRoundRobinTranslator::translate (const SfzDocument& document) const
{
    Result result;
    InheritedState globalState, groupState;
    LaneLabels laneLabels;
    ValueReader values;
    int groupCount = 0;
    result.regions.reserve (document.blocks.size());

    for (const auto& block : document.blocks)
    {
        switch (block.type)
        {
            case SfzHeaderType::global:
                applyInheritedOpcodes (globalState, block, false);
                break;

            case SfzHeaderType::group:
                groupState = globalState;
                applyInheritedOpcodes (groupState, block, true);
                ++groupCount;
                if (groupState.groupLabel.trim().isEmpty())
                    groupState.groupLabel = "Group " + juce::String (groupCount);
                break;

            case SfzHeaderType::region:
            {
                RegionRoundRobin entry;
                entry.regionIndex = static_cast<int> (result.regions.size());
                entry.groupLabel = groupState.groupLabel;
                const OwnRoundRobinOpcodes own (block);
                const auto* ownPosition = own.position;
                const auto* ownLow = own.low;
                const auto* ownHigh = own.high;
                entry.length = values.readCount (own.length).value_or (groupState.sequenceLength);
                entry.position = values.readCount (ownPosition).value_or (groupState.sequencePosition);

                const auto randomByItself = ownLow != nullptr || ownHigh != nullptr;
                entry.randomLow = randomByItself ? values.readBound (ownLow, 0.0) : groupState.randomLow;
                entry.randomHigh = randomByItself ? values.readBound (ownHigh, 1.0) : groupState.randomHigh;

                const auto sequential = entry.position > 0;
                const auto random = randomByItself || (groupState.hasRandomRange && groupState.declaresRoundRobin);
                entry.hasRoundRobin = sequential || random;
                entry.kind = sequential ? 1 : (random ? 2 : 0);
                if (sequential && random)
                    result.mixesSequenceAndRandom = true;

                entry.inheritedFromGroup = ownPosition == nullptr && ! randomByItself && groupState.declaresRoundRobin;

                if (entry.hasRoundRobin)
                {
                    entry.laneLabel =
                        entry.kind == 2 && entry.inheritedFromGroup
                            ? makeInheritedRandomLaneLabel (entry.groupLabel)
                            : laneLabels.get (entry.kind, entry.position, entry.randomLow, entry.randomHigh);
                    entry.label = makeCaption (entry);
                }

                result.regions.push_back (std::move (entry));
                break;
            }

            case SfzHeaderType::control:
            case SfzHeaderType::unknown:
            default:
                break;
        }
    }

    return result;
}
} // namespace velmora::sfz
