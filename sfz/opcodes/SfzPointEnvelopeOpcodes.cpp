#include "sfz/opcodes/SfzPointEnvelopeOpcodes.h"

#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>

namespace velmora::sfz
{
namespace
{
using Target = PointEnvelopeTarget;
using Field = PointEnvelopeSettings::Field;
constexpr int highestController = 141; // the extended controllers end with the absolute key delta
constexpr double longestSeconds = 100000.0;
constexpr double largestAmount = 100000.0; // a controller's reach, in the unit of what it moves

constexpr const char* targetNames[PointEnvelopeSettings::numTargets]{
    "pitch",   "cutoff",  "resonance", "volume",  "amplitude", "pan",     "width",   "eq1gain",
    "eq1freq", "eq1bw",   "eq2gain",   "eq2freq", "eq2bw",     "eq3gain", "eq3freq", "eq3bw",
};

/** The depth range of each target, by its unit. */
float clampedDepth (Target target, double depth)
{
    switch (target)
    {
        case Target::pitch:
        case Target::cutoff: return (float) std::clamp (depth, -12000.0, 12000.0);
        case Target::resonance: return (float) std::clamp (depth, -40.0, 40.0);
        case Target::volume:
        case Target::eq1Gain:
        case Target::eq2Gain:
        case Target::eq3Gain: return (float) std::clamp (depth, -96.0, 96.0);
        case Target::amplitude: return (float) std::clamp (depth, 0.0, 100.0);
        case Target::pan:
        case Target::width: return (float) std::clamp (depth, -200.0, 200.0);
        case Target::eq1Frequency:
        case Target::eq2Frequency:
        case Target::eq3Frequency: return (float) std::clamp (depth, -30000.0, 30000.0);
        case Target::eq1Bandwidth:
        case Target::eq2Bandwidth:
        case Target::eq3Bandwidth: return (float) std::clamp (depth, -4.0, 4.0);
    }
    return 0.0f;
}

/** Leading digits of text, taken off it; none when it does not start with one (or has too many). */
std::optional<int> takeNumber (std::string_view& text)
{
    std::size_t digits = 0;
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || (digits < text.size() && text[digits] >= '0' && text[digits] <= '9'))
        return std::nullopt;
    auto value = 0;
    std::from_chars (text.data(), text.data() + digits, value);
    text.remove_prefix (digits);
    return value;
}

/** What one name of an envelope states. */
struct Name
{
    enum class Kind
    {
        time,
        level,
        shape,
        sustain,
        target
    };
    Kind kind = Kind::time;
    int index = 0;       // the point, or the target
    int controller = -1; // the controller of an "_onccN" form
};

/** "_onccN" to the end of text: N, or -1 when text is empty; none when it is anything else. */
std::optional<int> controllerForm (std::string_view text)
{
    if (text.empty())
        return -1;
    if (text.substr (0, 5) != "_oncc")
        return std::nullopt;
    text.remove_prefix (5);
    const auto number = takeNumber (text);
    if (! number || ! text.empty() || *number > highestController)
        return std::nullopt;
    return *number;
}

/** The name after an envelope's prefix, or none for a name this reader leaves alone ("loop", ...). */
std::optional<Name> parseName (std::string_view rest)
{
    if (rest == "sustain")
        return Name{ Name::Kind::sustain };

    for (const auto& [word, kind] : { std::pair{ std::string_view ("time"), Name::Kind::time },
                                      std::pair{ std::string_view ("level"), Name::Kind::level },
                                      std::pair{ std::string_view ("shape"), Name::Kind::shape } })
    {
        if (rest.substr (0, word.size()) != word)
            continue;
        auto after = rest.substr (word.size());
        const auto point = takeNumber (after);
        if (! point || *point >= PointEnvelopeSettings::maxPoints)
            return std::nullopt;
        const auto controller = controllerForm (after);
        if (! controller || (kind == Name::Kind::shape && *controller >= 0))
            return std::nullopt;
        return Name{ kind, *point, *controller };
    }

    for (int t = 0; t < PointEnvelopeSettings::numTargets; ++t)
    {
        const std::string_view name (targetNames[t]);
        if (rest.substr (0, name.size()) != name)
            continue;
        if (const auto controller = controllerForm (rest.substr (name.size())))
            return Name{ Name::Kind::target, t, *controller };
    }
    return std::nullopt;
}

/** The envelope number and the rest of a name "<lead>N_rest", or none. */
std::optional<int> splitName (std::string_view name, std::string_view lead, std::string_view& rest)
{
    if (name.substr (0, lead.size()) != lead)
        return std::nullopt;
    auto after = name.substr (lead.size());
    const auto number = takeNumber (after);
    if (! number || *number < 1 || *number > 99 || after.size() < 2 || after[0] != '_')
        return std::nullopt;
    rest = after.substr (1);
    return number;
}

/** One envelope as a block states it. */
struct Stated
{
    juce::String prefix;
    std::array<std::optional<double>, PointEnvelopeSettings::maxPoints> times, levels, shapes;
    std::optional<double> sustain;
    std::array<std::optional<double>, PointEnvelopeSettings::numTargets> depths;
    std::vector<PointEnvelopeSettings::Controller> controllers;
    // Each controller form's name with the controller it states: counted as used only where it plays.
    std::vector<std::pair<std::size_t, juce::String>> controllerNames;
    std::vector<juce::String> pointNames;
    std::array<std::vector<juce::String>, PointEnvelopeSettings::numTargets> targetNames;
    bool ownForm = false; // "egN_points": this program's own numbered envelope
};

std::map<int, Stated> statedEnvelopes (const SfzBlock& block, std::string_view lead)
{
    std::map<int, Stated> stated;
    for (const auto& opcode : block.opcodes)
    {
        const auto name = utf8BytesOf (opcode.name.text());
        std::string_view rest;
        const auto number = splitName (name, lead, rest);
        if (! number)
            continue;

        auto& envelope = stated[*number];
        // The prefix is ASCII: as many characters as bytes.
        if (envelope.prefix.isEmpty())
            envelope.prefix = opcode.name.text().substring (0, (int) (name.size() - rest.size()));
        if (rest == "points")
            envelope.ownForm = true;
        const auto parsed = parseName (rest);
        const auto value = parseFiniteDouble (opcode.value.text());
        if (! parsed || ! value)
            continue;

        const auto& text = opcode.name.text();
        const auto i = (std::size_t) parsed->index;
        if (parsed->controller >= 0)
        {
            const auto field = parsed->kind == Name::Kind::time    ? Field::time
                               : parsed->kind == Name::Kind::level ? Field::level
                                                                   : Field::depth;
            PointEnvelopeSettings::Controller controller{ field, (std::uint8_t) i, (std::int16_t) parsed->controller,
                                                          (float) std::clamp (*value, -largestAmount, largestAmount) };
            auto& list = envelope.controllers;
            const auto same = std::find_if (list.begin(), list.end(),
                                            [&controller] (const auto& c)
                                            {
                                                return c.field == controller.field && c.index == controller.index &&
                                                       c.controller == controller.controller;
                                            });
            const auto index = (std::size_t) (same - list.begin());
            if (same != list.end())
                same->amount = controller.amount;
            else
                list.push_back (controller);
            envelope.controllerNames.emplace_back (index, text);
            continue;
        }

        switch (parsed->kind)
        {
            case Name::Kind::time: envelope.times[i] = std::clamp (*value, 0.0, longestSeconds); break;
            case Name::Kind::level: envelope.levels[i] = std::clamp (*value, -1.0, 1.0); break;
            case Name::Kind::shape: envelope.shapes[i] = std::clamp (*value, -9.0, 9.0); break;
            case Name::Kind::sustain: envelope.sustain = *value; break; // its name goes with the points
            case Name::Kind::target: envelope.depths[i] = *value; break;
        }
        (parsed->kind == Name::Kind::target ? envelope.targetNames[i] : envelope.pointNames).push_back (text);
    }
    return stated;
}

/** The envelope with the targets that take, or none when it has no points or no target; kept gets the
    stated controllers it plays. */
std::optional<PointEnvelopeSettings> settingsOf (const Stated& stated, int number,
                                                 const std::array<bool, PointEnvelopeSettings::numTargets>& takes,
                                                 std::vector<bool>& kept)
{
    kept.assign (stated.controllers.size(), false);
    PointEnvelopeSettings settings;
    settings.number = number;
    for (int k = PointEnvelopeSettings::maxPoints - 1; k >= 0 && settings.numPoints == 0; --k)
        if (stated.times[(std::size_t) k] || stated.levels[(std::size_t) k] || stated.shapes[(std::size_t) k])
            settings.numPoints = k + 1;
    if (settings.numPoints < 2)
        return std::nullopt;

    for (int k = 0; k < settings.numPoints; ++k)
    {
        const auto i = (std::size_t) k;
        settings.points[i] = { (float) stated.times[i].value_or (0.0), (float) stated.levels[i].value_or (0.0),
                               (float) stated.shapes[i].value_or (0.0) };
    }
    if (stated.sustain)
    {
        const auto point = (int) std::lround (*stated.sustain);
        settings.sustainPoint = point >= 1 && point < settings.numPoints ? point : -1;
    }

    auto aimed = false;
    for (int t = 0; t < PointEnvelopeSettings::numTargets; ++t)
        if (takes[(std::size_t) t] && stated.depths[(std::size_t) t])
        {
            settings.depths[(std::size_t) t] = clampedDepth ((Target) t, *stated.depths[(std::size_t) t]);
            aimed = true;
        }
    for (std::size_t c = 0; c < stated.controllers.size(); ++c)
    {
        const auto& controller = stated.controllers[c];
        const auto isDepth = controller.field == Field::depth;
        if ((isDepth && ! takes[controller.index]) || (! isDepth && controller.index >= settings.numPoints) ||
            settings.numControllers >= PointEnvelopeSettings::maxControllers)
            continue;
        settings.controllers[(std::size_t) settings.numControllers++] = controller;
        kept[c] = true;
        aimed = aimed || isDepth;
    }
    if (! aimed)
        return std::nullopt;
    return settings;
}

/** Puts the envelope in the slot of its number, or a free one; false when the set is full. */
bool place (PointEnvelopeSet& set, const PointEnvelopeSettings& settings)
{
    auto slot = std::find_if (set.begin(), set.end(), [&] (const auto& s) { return s.number == settings.number; });
    if (slot == set.end())
        slot = std::find_if (set.begin(), set.end(), [] (const auto& s) { return s.number == 0; });
    if (slot == set.end())
        return false;
    *slot = settings;
    return true;
}

void noteRead (const Stated& stated, const std::array<bool, PointEnvelopeSettings::numTargets>& takes,
               const std::vector<bool>& kept)
{
    if (! SfzOpcodeReads::isRecording())
        return;
    for (const auto& name : stated.pointNames)
        SfzOpcodeReads::note (name);
    for (const auto& [controller, name] : stated.controllerNames)
        if (kept[controller])
            SfzOpcodeReads::note (name);
    for (int t = 0; t < PointEnvelopeSettings::numTargets; ++t)
        if (takes[(std::size_t) t])
            for (const auto& name : stated.targetNames[(std::size_t) t])
                SfzOpcodeReads::note (name);
}

void readEnvelopes (const SfzBlock& block, std::string_view lead, const std::vector<SfzPointEnvelopeOpcodes::Played>* played,
                    PointEnvelopeSet& set)
{
    for (const auto& [number, stated] : statedEnvelopes (block, lead))
    {
        if (stated.ownForm)
            continue;
        std::array<bool, PointEnvelopeSettings::numTargets> takes;
        takes.fill (true);
        if (played != nullptr)
            for (const auto& p : *played)
                if (p.prefix == stated.prefix)
                    takes[(std::size_t) p.target] = false;

        std::vector<bool> kept;
        if (const auto settings = settingsOf (stated, number, takes, kept); settings && place (set, *settings))
            noteRead (stated, takes, kept);
    }
}

/** A float's shortest text that reads back as the same float. */
SfzOpcodeText numberText (float value)
{
    char text[32];
    const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
    return juce::String (text, (size_t) (end - text));
}
} // namespace

const char* SfzPointEnvelopeOpcodes::targetName (PointEnvelopeTarget target) noexcept
{
    return targetNames[(std::size_t) target];
}

void SfzPointEnvelopeOpcodes::readStandard (const SfzBlock& block, const std::vector<Played>& played,
                                            PointEnvelopeSet& set)
{
    readEnvelopes (block, "eg", &played, set);
}

void SfzPointEnvelopeOpcodes::readOwn (const SfzBlock& block, PointEnvelopeSet& set)
{
    readEnvelopes (block, ownPrefix, nullptr, set);
}

void SfzPointEnvelopeOpcodes::write (SfzBlock& block, const PointEnvelopeSet& set)
{
    const std::string_view lead (ownPrefix);
    const auto matches = [lead] (std::string_view name) { return name.substr (0, lead.size()) == lead; };
    if (std::any_of (block.opcodes.begin(), block.opcodes.end(),
                     [&matches] (const SfzOpcode& opcode) { return matches (utf8BytesOf (opcode.name)); }))
        block.removeOpcodesIf (matches);

    for (const auto& settings : set)
    {
        if (! settings.isActive() || settings.number < 1)
            continue;
        const auto prefix = juce::String (ownPrefix) + juce::String (settings.number) + "_";
        // Every point's time and level, so that the last point's stays even at 0; shapes where bent.
        for (int k = 0; k < settings.numPoints; ++k)
        {
            const auto& point = settings.points[(std::size_t) k];
            const auto number = juce::String (k);
            block.setOpcode (prefix + "time" + number, numberText (point.timeSeconds));
            block.setOpcode (prefix + "level" + number, numberText (point.level));
            if (point.shape != 0.0f)
                block.setOpcode (prefix + "shape" + number, numberText (point.shape));
        }
        if (settings.sustainPoint >= 1)
            block.setOpcode (prefix + "sustain", juce::String (settings.sustainPoint));
        for (int t = 0; t < PointEnvelopeSettings::numTargets; ++t)
            if (settings.depths[(std::size_t) t] != 0.0f)
                block.setOpcode (prefix + targetNames[t], numberText (settings.depths[(std::size_t) t]));
        for (int c = 0; c < settings.numControllers; ++c)
        {
            const auto& controller = settings.controllers[(std::size_t) c];
            const auto field = controller.field == Field::time    ? "time" + juce::String (controller.index)
                               : controller.field == Field::level ? "level" + juce::String (controller.index)
                                                                  : juce::String (targetNames[controller.index]);
            block.setOpcode (prefix + field + "_oncc" + juce::String (controller.controller),
                             numberText (controller.amount));
        }
    }
}
} // namespace velmora::sfz
