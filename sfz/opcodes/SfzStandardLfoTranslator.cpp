#include "sfz/opcodes/SfzStandardLfoTranslator.h"

#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/opcodes/SfzExtraLfoOpcodes.h"
#include "sfz/opcodes/SfzLfoControllerFormCodec.h"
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
constexpr int highestControllerNumber = 141; // the absolute key delta
constexpr int highestLfoNumber = 99;
constexpr int maxPlayedLfos = 8; // of one block, on the five and past them
constexpr const char* sineWave = "1";
constexpr const char* lfo1VolumePrefix = "lfo01_volume";

// What a slot's LFO can reach. LFO 1 reaches the levels, LFO 2 the filters, LFO 3 the pitch and LFO 4
// and LFO 5 all three; every one swings the voice's width and equaliser.
enum Reach : unsigned
{
    levels = 1,
    filters = 2,
    pitch = 4,
    everything = levels | filters | pitch,
    voice = 8
};

constexpr std::array<unsigned, numSlots> slotReach{ levels | voice, filters | voice, pitch | voice,
                                                    everything | voice, everything | voice };

// The slots an LFO of one reach tries, its role's slot first; one that swings only the voice takes LFO
// 4 or 5 first, to leave the others to the roles they have.
constexpr std::array<int, numSlots> slotsFor (unsigned reach)
{
    const auto matrixReach = reach & everything;
    if (matrixReach == 0)
        return { 3, 4, 0, 1, 2 };
    if (matrixReach == levels)
        return { 0, 3, 4, -1, -1 };
    if (matrixReach == filters)
        return { 1, 3, 4, -1, -1 };
    if (matrixReach == pitch)
        return { 2, 3, 4, -1, -1 };
    return { 3, 4, -1, -1, -1 };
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

// A controller number that stands for a source: MIDI's, pitch bend, the aftertouches and the values a
// note event gives; -1 for any other number.
int controllerNumberAfter (std::string_view text, std::string_view stem)
{
    const auto controller = numberAfter (text, stem, highestControllerNumber);
    return names::isLfoFormController (controller) ? controller : -1;
}

// A numbered LFO's parameter or target without its controller suffix ("pitch" of "pitch_oncc1").
std::string_view withoutController (std::string_view rest)
{
    const auto at = rest.rfind ("_oncc");
    if (at != std::string_view::npos && controllerNumberAfter (rest.substr (at), "_oncc") >= 0)
        return rest.substr (0, at);
    return rest;
}

// The rate, delay, fade and start phase take every controller, read at the note-on where the LFO starts
// with them (the rate follows a MIDI controller while the note plays).
bool isParameter (std::string_view rest)
{
    const auto plain = withoutController (rest);
    if (plain == "freq" || plain == "delay" || plain == "fade" || plain == "phase")
        return true;
    // A step's value takes controllers too, read at the note-on.
    if (numberAfter (plain, "step", LfoSettings::maxSteps) >= 1)
        return true;
    return plain == rest && (plain == "wave" || plain == "scale" || plain == "offset" || plain == "count" ||
                             plain == "steps" || plain == "smooth");
}

// The file's number of the LFO whose rate a target moves ("freq_lfo2" and "freq_lfo2_oncc1" give 2), or -1.
int rateTargetOf (std::string_view rest)
{
    return numberAfter (withoutController (rest), "freq_lfo", highestLfoNumber);
}

// The region equaliser's band (0..2) an "eq1gain", "eq2freq" or "eq3bw" names, or -1.
int eqBandOf (std::string_view target)
{
    if (target.size() < 5 || ! startsWith (target, "eq") || target[2] < '1' || target[2] > '3')
        return -1;
    const auto parameter = target.substr (3);
    return parameter == "gain" || parameter == "freq" || parameter == "bw" ? target[2] - '1' : -1;
}

// The reach a target needs, or 0 for what no slot plays. The voice moves the amplitude, the width and
// the equaliser itself, from any slot.
unsigned reachOf (std::string_view rest)
{
    const auto target = withoutController (rest);
    if (target == "volume" || target == "pan")
        return levels;
    if (target == "cutoff" || target == "cutoff2" || target == "resonance" || target == "resonance2")
        return filters;
    if (target == "pitch")
        return pitch;
    if (target == "amplitude" || target == "width" || eqBandOf (target) >= 0)
        return voice;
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
        if (const auto controller = controllerNumberAfter (rest, stem); controller >= 0)
            return juce::String (family.depthTarget) + "_oncc" + juce::String (controller);

    for (const auto* stem : { "freqcc", "freq_oncc" })
        if (const auto controller = controllerNumberAfter (rest, stem); controller >= 0)
            return "freq_oncc" + juce::String (controller);

    return {};
}

//==============================================================================
// Planning: which slot each of the file's LFOs plays on

// One of the file's numbered LFOs as the block states it.
struct FileLfo
{
    int number = -1;
    unsigned reach = 0;
    std::vector<std::pair<std::string_view, juce::String>> parameters; // rest, value: the last of a name
    std::vector<std::string_view> targets;                             // rests, controller forms included
    std::vector<int> movedRates;                                       // the numbers whose rates it moves
    bool isMovedByAnother = false;

    // Two LFOs swing alike when they state the same rate, wave, delay, fade, phase and count (a sine
    // where none names its wave), and neither moves or is moved by another.
    bool swingsAlike (const FileLfo& other) const
    {
        if (! movedRates.empty() || ! other.movedRates.empty() || isMovedByAnother || other.isMovedByAnother)
            return false;

        const auto valueOf = [] (const FileLfo& lfo, std::string_view rest) -> juce::String
        {
            for (const auto& [name, value] : lfo.parameters)
                if (name == rest)
                    return value;
            return rest == "wave" ? sineWave : "";
        };
        const auto covers = [&] (const FileLfo& a, const FileLfo& b)
        {
            return std::all_of (a.parameters.begin(), a.parameters.end(),
                                [&] (const auto& p) { return valueOf (b, p.first) == p.second; });
        };
        return covers (*this, other) && covers (other, *this);
    }

    bool sharesATargetWith (const FileLfo& other) const
    {
        return std::any_of (targets.begin(), targets.end(), [&] (std::string_view t)
                            { return std::find (other.targets.begin(), other.targets.end(), t) != other.targets.end(); });
    }
};

std::vector<FileLfo> fileLfosOf (const SfzBlock& block)
{
    std::vector<FileLfo> lfos;
    const auto lfoNumbered = [&] (int number) -> FileLfo&
    {
        auto found = std::find_if (lfos.begin(), lfos.end(), [number] (const FileLfo& l) { return l.number == number; });
        if (found == lfos.end())
            found = lfos.insert (lfos.end(), FileLfo{ number });
        return *found;
    };

    for (const auto& opcode : block.opcodes)
    {
        const auto [number, rest] = splitNumbered (bytesOf (opcode.name.text()));
        if (number < 0)
            continue;

        auto& lfo = lfoNumbered (number);
        if (isParameter (rest))
        {
            const auto value = opcode.value.text().trim();
            auto found = std::find_if (lfo.parameters.begin(), lfo.parameters.end(),
                                       [r = rest] (const auto& p) { return p.first == r; });
            if (found != lfo.parameters.end())
                found->second = value;
            else
                lfo.parameters.emplace_back (rest, value);
        }
        else if (const auto moved = rateTargetOf (rest); moved >= 0)
        {
            if (moved != number && std::find (lfo.movedRates.begin(), lfo.movedRates.end(), moved) == lfo.movedRates.end())
                lfo.movedRates.push_back (moved);
        }
        else if (const auto reach = reachOf (rest); reach != 0)
        {
            lfo.reach |= reach;
            lfo.targets.push_back (withoutController (rest));
        }
    }

    for (const auto& lfo : lfos)
        for (const auto moved : lfo.movedRates)
            for (auto& other : lfos)
                if (other.number == moved)
                    other.isMovedByAnother = true;

    std::sort (lfos.begin(), lfos.end(), [] (const FileLfo& a, const FileLfo& b) { return a.number < b.number; });
    return lfos;
}

struct Plan
{
    std::vector<std::pair<int, int>> slotByNumber;  // the file's LFO number, the slot it plays on
    std::vector<std::pair<int, int>> extraByNumber; // the file's LFO number, the extra LFO it plays as
    std::array<bool, numSlots> taken{};

    static int find (const std::vector<std::pair<int, int>>& places, int number)
    {
        for (const auto& [n, place] : places)
            if (n == number)
                return place;
        return -1;
    }

    int slotOf (int number) const { return find (slotByNumber, number); }
    int extraOf (int number) const { return find (extraByNumber, number); }

    /** The slot (0..4), or past them the extra LFO (5..), that plays the file's LFO; -1 for none. */
    int placeOf (int number) const
    {
        if (const auto slot = slotOf (number); slot >= 0)
            return slot;
        const auto extra = extraOf (number);
        return extra >= 0 ? numSlots + extra : -1;
    }
};

bool reaches (int slot, unsigned reach)
{
    return (slotReach[(size_t) slot] & reach) == reach;
}

// The file's numbered LFOs in number order, each on the first free slot that reaches all its targets.
// One that finds none plays on the slot of an earlier LFO that swings alike, when that slot reaches the
// targets of both and they share none. An LFO that only moves another's rate takes any slot left over,
// once the others have theirs. What no slot can play is left out, and so are the per-section LFOs whose
// slot is taken.
Plan planSlots (const std::vector<FileLfo>& lfos)
{
    Plan plan;
    std::array<unsigned, numSlots> slotTargets{};
    std::array<const FileLfo*, numSlots> slotOwner{};

    const auto place = [&] (const FileLfo& lfo, int slot)
    {
        plan.taken[(size_t) slot] = true;
        plan.slotByNumber.emplace_back (lfo.number, slot);
        slotTargets[(size_t) slot] |= lfo.reach;
        if (slotOwner[(size_t) slot] == nullptr)
            slotOwner[(size_t) slot] = &lfo;
    };

    for (const auto& lfo : lfos)
    {
        if (lfo.reach == 0)
            continue;

        auto placed = false;
        for (const auto slot : slotsFor (lfo.reach))
        {
            if (slot >= 0 && ! plan.taken[(size_t) slot] && reaches (slot, lfo.reach))
            {
                place (lfo, slot);
                placed = true;
                break;
            }
        }

        for (int slot = 0; slot < numSlots && ! placed; ++slot)
        {
            const auto* owner = slotOwner[(size_t) slot];
            if (owner != nullptr && reaches (slot, slotTargets[(size_t) slot] | lfo.reach) && owner->swingsAlike (lfo) &&
                ! owner->sharesATargetWith (lfo))
            {
                place (lfo, slot);
                placed = true;
            }
        }
    }

    // A slot that several LFOs share is no LFO of its own to move.
    for (const auto& lfo : lfos)
    {
        if (lfo.reach != 0 || lfo.movedRates.empty())
            continue;

        for (const auto slot : { 3, 4, 0, 1, 2 })
        {
            if (! plan.taken[(size_t) slot])
            {
                place (lfo, slot);
                break;
            }
        }
    }

    // What no slot plays, in number order, plays as an LFO of its own past the five, up to eight LFOs in
    // all.
    for (const auto& lfo : lfos)
    {
        if ((lfo.reach == 0 && lfo.movedRates.empty()) || plan.slotOf (lfo.number) >= 0 ||
            (int) plan.extraByNumber.size() >= ExtraLfoSet::maxLfos ||
            (int) (plan.slotByNumber.size() + plan.extraByNumber.size()) >= maxPlayedLfos)
            continue;
        plan.extraByNumber.emplace_back (lfo.number, (int) plan.extraByNumber.size());
    }
    return plan;
}

bool sharesItsSlot (const Plan& plan, int number)
{
    const auto slot = plan.slotOf (number);
    return std::count_if (plan.slotByNumber.begin(), plan.slotByNumber.end(),
                          [slot] (const auto& entry) { return entry.second == slot; }) > 1;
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
    const auto lfos = fileLfosOf (block);
    const auto plan = planSlots (lfos);
    const auto holdsNumbered = std::any_of (block.opcodes.begin(), block.opcodes.end(), [] (const SfzOpcode& opcode)
                                            { return splitNumbered (bytesOf (opcode.name.text())).number >= 0; });

    // The opcodes each slot plays, in the block's order, so that the last of a name wins as in the block.
    std::vector<std::pair<juce::String, SfzOpcodeText>> played;
    std::array<bool, numSlots> wantsSine{};

    // An LFO keeps a fixed number of the controller forms the matrices have no route for (an extra LFO
    // all of its forms): one past them is not played, and so stays named.
    std::array<std::vector<std::pair<int, int>>, numSlots + ExtraLfoSet::maxLfos> formsOfPlace;
    const auto hasRoomFor = [&formsOfPlace] (int place, std::string_view rest, int parameter)
    {
        const auto plain = withoutController (rest);
        if (plain.size() == rest.size())
            return true;
        const auto controller = controllerNumberAfter (rest.substr (plain.size()), "_oncc");
        if (parameter < 0)
            parameter = numberAfter (plain, "step", LfoSettings::maxSteps) >= 1
                            ? (int) LfoControlledParameter::stepValue
                            : (int) names::lfoControlledParameterNamed (juce::String (plain.data(), plain.size()));
        const auto isExtra = place >= numSlots;
        if (isExtra ? parameter >= (int) LfoControlledParameter::rateSwing &&
                          parameter != (int) LfoControlledParameter::stepValue
                    : ! SfzLfoControllerFormCodec::isReadHere ((LfoControlledParameter) parameter, controller))
            return true;

        auto& forms = formsOfPlace[(size_t) place];
        // Each step's form is a form of its own.
        const std::pair key{ parameter * 64 + std::max (numberAfter (plain, "step", LfoSettings::maxSteps), 0), controller };
        if (std::find (forms.begin(), forms.end(), key) != forms.end())
            return true;
        if ((int) forms.size() >= LfoSettings::maxControllerForms)
            return false;
        forms.push_back (key);
        return true;
    };

    // One LFO's rate swung by another's value where either plays as an extra LFO: in Hz, which the
    // extra LFOs take without controller forms.
    const auto playRateSwing = [&] (int number, int moved, std::string_view rest, const SfzOpcode& opcode,
                                    std::string_view bytes)
    {
        const auto from = plan.placeOf (number), to = plan.placeOf (moved);
        if (from < 0 || to < 0 || from == to || withoutController (rest).size() != rest.size() ||
            (from < numSlots && sharesItsSlot (plan, number)) || (to < numSlots && sharesItsSlot (plan, moved)))
            return;
        played.emplace_back (names::lfoRateSwingHzOpcode (from, to), opcode.value);
        SfzOpcodeReads::note (bytes);
    };
    std::array<bool, ExtraLfoSet::maxLfos> extraNamesWave{};
    const auto playAsExtra = [&] (int number, int extra, std::string_view rest, const SfzOpcode& opcode,
                                  std::string_view bytes)
    {
        if (const auto moved = rateTargetOf (rest); moved >= 0)
            return playRateSwing (number, moved, rest, opcode, bytes);
        if (! (isParameter (rest) || reachOf (rest) != 0) || ! hasRoomFor (numSlots + extra, rest, -1))
            return;
        extraNamesWave[(size_t) extra] = extraNamesWave[(size_t) extra] || rest == "wave";
        played.emplace_back (SfzExtraLfoOpcodes::prefix (extra) + "_" + juce::String (rest.data(), rest.size()),
                             opcode.value);
        SfzOpcodeReads::note (bytes);
    };

    for (const auto& opcode : block.opcodes)
    {
        const auto bytes = bytesOf (opcode.name.text());

        if (const auto [number, rest] = splitNumbered (bytes); number >= 0)
        {
            const auto slot = plan.slotOf (number);
            if (slot < 0)
            {
                if (const auto extra = plan.extraOf (number); extra >= 0)
                    playAsExtra (number, extra, rest, opcode, bytes);
                continue;
            }

            if (const auto moved = rateTargetOf (rest); moved >= 0)
            {
                // Hz the LFO's value adds to another's rate, where both play on LFOs of their own.
                const auto movedSlot = plan.slotOf (moved);
                if (const auto movedExtra = plan.extraOf (moved); movedExtra >= 0)
                {
                    playRateSwing (number, moved, rest, opcode, bytes);
                    continue;
                }
                if (movedSlot < 0 || movedSlot == slot || sharesItsSlot (plan, number) || sharesItsSlot (plan, moved) ||
                    ! hasRoomFor (slot, rest, (int) LfoControlledParameter::rateSwing + movedSlot))
                    continue;
                const auto controller = rest.substr (withoutController (rest).size());
                played.emplace_back (names::lfoRateSwingHzOpcode (slot, movedSlot) +
                                         juce::String (controller.data(), controller.size()),
                                     opcode.value);
                SfzOpcodeReads::note (bytes);
                continue;
            }

            if (! (isParameter (rest) || reachOf (rest) != 0) || ! hasRoomFor (slot, rest, -1))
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
            if (rest.isEmpty() || ! hasRoomFor (family.slot, bytesOf (rest), -1))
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

    for (const auto& [number, extra] : plan.extraByNumber)
        if (! extraNamesWave[(size_t) extra])
            translated.setOpcode (SfzExtraLfoOpcodes::prefix (extra) + "_wave", sineWave);

    // Other players' LFOs swing the volume by their depth in dB either way.
    const auto movesVolume = std::any_of (translated.opcodes.begin(), translated.opcodes.end(),
                                          [] (const SfzOpcode& opcode)
                                          { return opcode.name.text().startsWith (lfo1VolumePrefix); });
    if (movesVolume)
        translated.setOpcode (names::lfo1VolumeDecibelsOpcode, "1");

    return translated;
}
} // namespace velmora::sfz
