#include "sfz/opcodes/SfzStandardLfoTranslator.h"

#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/opcodes/SfzModulationOpcodeNames.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace velmora::sfz
{
namespace
{
namespace names = modulation_opcodes;

constexpr int numSlots = names::numLfos;
constexpr int highestControllerNumber = 130;
constexpr int highestLfoNumber = 99;
constexpr const char* sineWave = "1";
constexpr const char* lfo1VolumePrefix = "lfo01_volume";

// What a slot's LFO can reach. LFO 1 reaches the levels, LFO 2 the filters, LFO 3 the pitch and LFO 4
// and LFO 5 all three.
enum Reach : unsigned
{
    levels = 1,
    filters = 2,
    pitch = 4,
    everything = levels | filters | pitch
};

constexpr std::array<unsigned, numSlots> slotReach{ levels, filters, pitch, everything, everything };

// The slots an LFO of one reach tries, its role's slot first.
constexpr std::array<int, 3> slotsFor (unsigned reach)
{
    if (reach == levels)
        return { 0, 3, 4 };
    if (reach == filters)
        return { 1, 3, 4 };
    if (reach == pitch)
        return { 2, 3, 4 };
    return { 3, 4, -1 };
}

bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}

// The number after a stem ("depthcc", "_oncc") up to the end, or -1 when the rest is not one.
int numberAfter (std::string_view text, std::string_view stem, int highest)
{
    if (! startsWith (text, stem) || text.size() == stem.size() || text.size() - stem.size() > 3)
        return -1;

    auto number = 0;
    for (const auto digit : text.substr (stem.size()))
    {
        if (digit < '0' || digit > '9')
            return -1;
        number = number * 10 + (digit - '0');
    }

    return number <= highest ? number : -1;
}

// A numbered LFO's parameter or target without its controller suffix ("pitch" of "pitch_oncc1").
std::string_view withoutController (std::string_view rest)
{
    const auto at = rest.rfind ("_oncc");
    if (at != std::string_view::npos && numberAfter (rest.substr (at), "_oncc", highestControllerNumber) >= 0)
        return rest.substr (0, at);
    return rest;
}

bool isParameter (std::string_view rest)
{
    const auto plain = withoutController (rest);
    return plain == "freq" || plain == "delay" || plain == "fade" ||
           ((plain == "wave" || plain == "scale" || plain == "offset") && plain == rest);
}

// The reach a target needs, or 0 for what no slot plays.
unsigned reachOf (std::string_view rest)
{
    const auto target = withoutController (rest);
    if (target == "volume" || target == "pan")
        return levels;
    if (target == "cutoff" || target == "cutoff2" || target == "resonance" || target == "resonance2")
        return filters;
    if (target == "pitch")
        return pitch;
    return 0;
}

// "lfo3_pitch" or "lfo03_pitch": the LFO's number and what follows its underscore.
struct NumberedName
{
    int number = -1;
    std::string_view rest;
};

NumberedName splitNumbered (std::string_view name)
{
    if (! startsWith (name, "lfo"))
        return {};

    const auto underscore = name.find ('_', 3);
    if (underscore == std::string_view::npos || underscore == 3 || underscore > 5)
        return {};

    auto number = 0;
    for (const auto digit : name.substr (3, underscore - 3))
    {
        if (digit < '0' || digit > '9')
            return {};
        number = number * 10 + (digit - '0');
    }

    if (number < 1 || number > highestLfoNumber)
        return {};
    return { number, name.substr (underscore + 1) };
}

std::string_view bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

//==============================================================================
// The per-section LFOs

struct Family
{
    std::string_view prefix; // "pitchlfo_"
    int slot;                // the numbered LFO of the same role
    const char* depthTarget; // "pitch": the numbered LFO's target that the depth stands for
};

constexpr std::array<Family, 3> families{ { { "amplfo_", 0, "volume" },
                                            { "fillfo_", 1, "cutoff" },
                                            { "pitchlfo_", 2, "pitch" } } };

// The numbered form of one per-section opcode (without the family's prefix), or empty.
juce::String familyOpcodeRest (const Family& family, std::string_view rest)
{
    for (const auto* plain : { "freq", "delay", "fade" })
        if (rest == plain)
            return plain;

    if (rest == "depth")
        return family.depthTarget;

    for (const auto* stem : { "depthcc", "depth_oncc" })
        if (const auto controller = numberAfter (rest, stem, highestControllerNumber); controller >= 0)
            return juce::String (family.depthTarget) + "_oncc" + juce::String (controller);

    for (const auto* stem : { "freqcc", "freq_oncc" })
        if (const auto controller = numberAfter (rest, stem, highestControllerNumber); controller >= 0)
            return "freq_oncc" + juce::String (controller);

    return {};
}

//==============================================================================
// Planning: which slot each of the file's LFOs plays on

struct Plan
{
    std::vector<std::pair<int, int>> slotByNumber; // the file's LFO number, the slot it plays on
    std::array<bool, numSlots> taken{};

    int slotOf (int number) const
    {
        for (const auto& [n, slot] : slotByNumber)
            if (n == number)
                return slot;
        return -1;
    }
};

// The file's numbered LFOs in number order, each on the first free slot that reaches all its targets;
// an LFO that no free slot can play is left out, and so are the per-section LFOs whose slot is taken.
Plan planSlots (const SfzBlock& block)
{
    std::vector<std::pair<int, unsigned>> reaches; // number, reach
    for (const auto& opcode : block.opcodes)
    {
        const auto [number, rest] = splitNumbered (bytesOf (opcode.name.text()));
        if (number < 0)
            continue;

        auto found = std::find_if (reaches.begin(), reaches.end(), [n = number] (const auto& r) { return r.first == n; });
        if (found == reaches.end())
            found = reaches.insert (reaches.end(), { number, 0u });
        found->second |= reachOf (rest);
    }
    std::sort (reaches.begin(), reaches.end());

    Plan plan;
    for (const auto& [number, reach] : reaches)
    {
        if (reach == 0)
            continue;

        for (const auto slot : slotsFor (reach))
        {
            if (slot >= 0 && ! plan.taken[(size_t) slot] && (slotReach[(size_t) slot] & reach) == reach)
            {
                plan.taken[(size_t) slot] = true;
                plan.slotByNumber.emplace_back (number, slot);
                break;
            }
        }
    }
    return plan;
}

juce::String slotOpcode (int slot, const juce::String& rest)
{
    return names::lfoPrefix (slot) + "_" + rest;
}
} // namespace

bool SfzStandardLfoTranslator::isNumberedLfoOpcode (std::string_view name)
{
    return splitNumbered (name).number >= 0;
}

std::optional<SfzBlock> SfzStandardLfoTranslator::withNumberedLfos (const SfzBlock& block)
{
    const auto plan = planSlots (block);
    const auto holdsNumbered = std::any_of (block.opcodes.begin(), block.opcodes.end(), [] (const SfzOpcode& opcode)
                                            { return splitNumbered (bytesOf (opcode.name.text())).number >= 0; });

    // The opcodes each slot plays, in the block's order, so that the last of a name wins as in the block.
    std::vector<std::pair<juce::String, SfzOpcodeText>> played;
    std::array<bool, numSlots> wantsSine{};

    for (const auto& opcode : block.opcodes)
    {
        const auto bytes = bytesOf (opcode.name.text());

        if (const auto [number, rest] = splitNumbered (bytes); number >= 0)
        {
            const auto slot = plan.slotOf (number);
            if (slot < 0 || ! (isParameter (rest) || reachOf (rest) != 0))
                continue;

            played.emplace_back (slotOpcode (slot, juce::String (rest.data(), rest.size())), opcode.value);
            SfzOpcodeReads::note (bytes);
            continue;
        }

        for (const auto& family : families)
        {
            if (! startsWith (bytes, family.prefix) || plan.taken[(size_t) family.slot])
                continue;

            const auto rest = familyOpcodeRest (family, bytes.substr (family.prefix.size()));
            if (rest.isEmpty())
                continue;

            played.emplace_back (slotOpcode (family.slot, rest), opcode.value);
            wantsSine[(size_t) family.slot] = true;
            SfzOpcodeReads::note (bytes);
        }
    }

    if (played.empty() && ! holdsNumbered)
        return std::nullopt;

    // The file's numbered LFOs give way to the slots they play on: none of their names is read as it
    // stands, since this program's LFO of a number is not the file's LFO of that number.
    auto translated = block;
    translated.removeOpcodesIf ([] (std::string_view name) { return splitNumbered (name).number >= 0; });

    for (const auto& [name, value] : played)
        translated.setOpcode (name, value);

    // The per-section LFOs are sines, as are the numbered ones that name no wave.
    for (int slot = 0; slot < numSlots; ++slot)
        if (plan.taken[(size_t) slot] || wantsSine[(size_t) slot])
            if (const auto wave = slotOpcode (slot, "wave"); ! translated.hasOpcode (wave))
                translated.setOpcode (wave, sineWave);

    // Other players' LFOs swing the volume by their depth in dB either way.
    const auto movesVolume = std::any_of (translated.opcodes.begin(), translated.opcodes.end(),
                                          [] (const SfzOpcode& opcode)
                                          { return opcode.name.text().startsWith (lfo1VolumePrefix); });
    if (movesVolume)
        translated.setOpcode (names::lfo1VolumeDecibelsOpcode, "1");

    return translated;
}
} // namespace velmora::sfz
