#include "sfz/editing/SfzRegionEditContext.h"

#include "sfz/document/SfzControllerSuffix.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmora::sfz
{
namespace
{
void applyOpcodes (SfzRegionEditContext::OpcodeMap& map, const SfzBlock& block)
{
    for (const auto& opcode : block.opcodes)
    {
        map[opcode.name] = opcode.value;
        if (opcode.name == "key")
            map["lokey"] = map["hikey"] = map["pitch_keycenter"] = opcode.value;
    }
}

std::optional<juce::String> find (const SfzRegionEditContext::OpcodeMap& map, const juce::String& name)
{
    if (const auto found = map.find (name); found != map.end())
        return found->second;
    return std::nullopt;
}

// The parsed value of a present text; nothing for an absent one.
template <typename Parse>
std::optional<int> parsePresent (const std::optional<juce::String>& text, Parse parse)
{
    return text ? parse (*text) : std::nullopt;
}

int clampNote (std::optional<int> note, int fallback)
{
    return note ? std::clamp (*note, 0, 127) : fallback;
}

double ownTrim (const SfzRegionEditContext::OpcodeMap& region, const char* name, double low, double high)
{
    const auto value = find (region, name);
    return value ? std::clamp (parseFiniteDouble (*value).value_or (0.0), low, high) : 0.0;
}

// The region's own integer when it reads as one, else the inherited one; below 1 gives 0.
int ownOrInheritedCount (const SfzRegionEditContext& context, const char* name)
{
    auto value = parsePresent (find (context.regionMap, name), parseInteger);
    if (! value)
        value = parsePresent (context.inheritedOnly (name), parseInteger);
    return value && *value >= 1 ? *value : 0;
}

struct CcCondition
{
    int controller = -1;
    SfzCcRange range;
};

std::optional<CcCondition> findCcCondition (const SfzRegionEditContext& context, int controller, bool requireRegion)
{
    const auto lowName = "locc" + juce::String (controller);
    const auto highName = "hicc" + juce::String (controller);
    const auto regionNames = context.regionMap.count (lowName) != 0 || context.regionMap.count (highName) != 0;
    if (requireRegion && ! regionNames)
        return std::nullopt;

    const auto lowText = context.inherited (lowName).value_or (juce::String());
    const auto highText = context.inherited (highName).value_or (juce::String());
    if (lowText.isEmpty() && highText.isEmpty())
        return std::nullopt;

    const auto range = readCcRange (lowText, highText);

    // A region that opens an inherited condition to the full range cancels it.
    const auto inheritedLow = context.inheritedOnly (lowName).value_or (juce::String());
    const auto inheritedHigh = context.inheritedOnly (highName).value_or (juce::String());
    if ((inheritedLow.isNotEmpty() || inheritedHigh.isNotEmpty()) && regionNames && range.isFull() &&
        ! readCcRange (inheritedLow, inheritedHigh).isFull())
        return std::nullopt;

    return CcCondition{ controller, range };
}

std::optional<CcCondition> findRegionCcCondition (const SfzRegionEditContext& context)
{
    std::optional<int> candidate;
    for (const auto& name : context.regionOpcodeNames)
        for (const auto* prefix : { "locc", "hicc" })
            if (const auto controller = parseControllerSuffix (name, prefix))
                candidate = *controller;

    if (candidate)
        if (auto condition = findCcCondition (context, *candidate, true))
            return condition;

    for (const auto requireRegion : { true, false })
        for (int controller = 0; controller < 128; ++controller)
            if (auto condition = findCcCondition (context, controller, requireRegion))
                return condition;

    return std::nullopt;
}
} // namespace

SfzCcRange readCcRange (const juce::String& lowText, const juce::String& highText)
{
    const auto read = [] (const juce::String& text, int fallback)
    { return text.isEmpty() ? fallback : std::clamp (leadingInteger (text).value_or (0), 0, 127); };

    SfzCcRange range{ read (lowText, 0), read (highText, 127) };
    if (range.low > range.high)
        std::swap (range.low, range.high);
    return range;
}

std::optional<int> leadingInteger (const juce::String& text)
{
    auto p = text.trim().getCharPointer();
    const auto negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    if (! juce::CharacterFunctions::isDigit (*p))
        return std::nullopt;

    long long value = 0;
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        value = std::min<long long> (value * 10 + (*p - '0'), static_cast<long long> (INT_MAX) + 1);

    return static_cast<int> (std::clamp<long long> (negative ? -value : value, INT_MIN, INT_MAX));
}

std::optional<SfzRegionEditContext> SfzRegionEditContext::locate (const SfzDocument& document, int regionBlockIndex)
{
    if (document.blocks.empty() || regionBlockIndex < 0)
        return std::nullopt;

    SfzRegionEditContext context;
    int count = 0;

    for (std::size_t i = 0; i < document.blocks.size(); ++i)
    {
        const auto& block = document.blocks[i];
        switch (block.type)
        {
            case SfzHeaderType::global:
                applyOpcodes (context.global, block);
                break;

            case SfzHeaderType::group:
                context.groupMap.clear();
                applyOpcodes (context.groupMap, block);
                context.groupBlock = static_cast<int> (i);
                break;

            case SfzHeaderType::region:
                if (count++ == regionBlockIndex)
                {
                    context.regionBlock = i;
                    applyOpcodes (context.regionMap, block);
                    for (const auto& opcode : block.opcodes)
                        context.regionOpcodeNames.push_back (opcode.name);
                    return context;
                }
                break;

            case SfzHeaderType::control:
            case SfzHeaderType::unknown:
            default:
                break;
        }
    }

    return std::nullopt;
}

std::optional<juce::String> SfzRegionEditContext::inherited (const juce::String& name) const
{
    if (auto value = find (regionMap, name))
        return value;
    return inheritedOnly (name);
}

std::optional<juce::String> SfzRegionEditContext::inheritedOnly (const juce::String& name) const
{
    if (auto value = find (groupMap, name))
        return value;
    return find (global, name);
}

RegionEditState SfzRegionEditContext::currentState() const
{
    RegionEditState state;
    state.regionIndex = -1;
    state.regionBlockIndex = -1;

    const auto note = [this] (const char* name) { return parsePresent (inherited (name), parseMidiNote); };

    state.keyLow = clampNote (note ("lokey"), 0);
    state.keyHigh = clampNote (note ("hikey"), 127);
    if (state.keyLow > state.keyHigh)
        std::swap (state.keyLow, state.keyHigh);

    state.keyCenter = clampNote (note ("pitch_keycenter"), 60);
    if (! inherited ("pitch_keycenter") && state.keyLow == state.keyHigh)
        state.keyCenter = state.keyLow;

    const auto integer = [this] (const char* name) { return parsePresent (inherited (name), parseInteger); };
    auto velocityLow = integer ("lovel").value_or (0);
    auto velocityHigh = integer ("hivel").value_or (127);
    if (velocityLow > velocityHigh)
        std::swap (velocityLow, velocityHigh);
    state.velocityLow = std::clamp (velocityLow, 1, 127);
    state.velocityHigh = std::clamp (velocityHigh, 1, 127);

    state.volumeDb = ownTrim (regionMap, "volume", -96.0, 24.0);
    state.pan = ownTrim (regionMap, "pan", -100.0, 100.0);
    state.tuneCents = ownTrim (regionMap, "tune", -1200.0, 1200.0);

    state.offset = ownOrInheritedCount (*this, "offset");
    state.roundRobinPosition = ownOrInheritedCount (*this, "seq_position");

    if (const auto condition = findRegionCcCondition (*this))
    {
        state.ccController = condition->controller;
        state.ccLow = condition->range.low;
        state.ccHigh = condition->range.high;
    }
    else
    {
        state.ccController = -1;
        state.ccLow = 0;
        state.ccHigh = 127;
    }

    state.ccCrossfade = {};
    return state;
}
} // namespace velmora::sfz
