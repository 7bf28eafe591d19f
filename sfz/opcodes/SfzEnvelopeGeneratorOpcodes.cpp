#include "sfz/opcodes/SfzEnvelopeGeneratorOpcodes.h"

#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora::sfz::envelope_generator_opcodes
{
namespace
{
constexpr int depthSlot = 6; // after the six stages
constexpr int sustainStage = 4;
constexpr int attackShapeSlot = 7, decayShapeSlot = 8, releaseShapeSlot = 9;
constexpr double depthLimitCents = 12000.0;
constexpr double shapeLimit = 9.0; // the flex envelope's bends

// The flex envelope point whose segment a curvature slot bends: the attack's, the decay's, the release's.
constexpr int pointOfShapeSlot (int slot)
{
    return slot == attackShapeSlot ? 1 : (slot == decayShapeSlot ? 3 : 5);
}

// The innermost layer's value of one opcode: present (with or without a number) or absent.
struct LayeredValue
{
    bool present = false;
    std::optional<double> number;
};

LayeredValue innermost (std::initializer_list<const SfzBlock*> layers, const char* name)
{
    LayeredValue value;
    for (const auto* layer : layers)
        if (layer != nullptr)
            if (const auto* opcode = layer->findLastOpcode (name))
                value = { true, parseFiniteDouble (opcode->value) };

    return value;
}
} // namespace

bool isEnvelopeGeneratorOpcode (std::string_view name)
{
    for (const auto& names : opcodeNames)
        for (const auto* known : names)
            if (known != nullptr && name == known)
                return true;

    return false;
}

bool contains (const SfzBlock& block, Generator generator)
{
    const auto& names = opcodeNames[(size_t) generator];
    return std::any_of (names.begin(), names.end(),
                        [&block] (const char* name) { return name != nullptr && block.hasOpcode (name); });
}

void shapeAsOtherPlayers (FlexEnvelopeSettings& envelope)
{
    // The fall e^(-9 t / T) from full level reaches the sustain level s after T ln (1 / s) / 9. A flex
    // segment of shape -k from 1 down to e^-k is 1 - (1 - e^-k) expm1 (-k p) / expm1 (-k) = e^(-k p):
    // with k = ln (1 / s) over that time it is the fall itself, ending on s where the fall stops.
    constexpr double fallPerTime = 9.0; // e^-9: 78 dB over the stated time
    const auto sustain = std::clamp (envelope.sustain1, 0.0, 1.0);
    const auto fall = sustain > std::exp (-fallPerTime) ? std::log (1.0 / sustain) : fallPerTime;

    envelope.attackShape = 0.0;
    envelope.decay1 *= fall / fallPerTime;
    envelope.decay1Shape = -fall;
    envelope.releaseShape = -fallPerTime;
}

bool read (std::initializer_list<const SfzBlock*> layers, Generator generator, FlexEnvelopeSettings& envelope,
           double* depth, Shapes shapes)
{
    const auto& names = opcodeNames[(size_t) generator];

    std::array<LayeredValue, 10> values{};
    auto anyGiven = false;
    for (int i = 0; i < (int) names.size(); ++i)
    {
        if (names[(size_t) i] == nullptr)
            continue;

        values[(size_t) i] = innermost (layers, names[(size_t) i]);
        anyGiven = anyGiven || values[(size_t) i].present;
    }

    if (! anyGiven)
        return false;

    const auto time = [&values] (int stage) { return std::max (values[(size_t) stage].number.value_or (0.0), 0.0); };

    // SFZ's own defaults for every stage the layers leave out, with the program's default shapes.
    FlexEnvelopeSettings result;
    result.delay = time (0);
    result.attack = time (1);
    result.hold = time (2);
    result.decay1 = time (3);
    result.sustain1 = std::clamp (values[sustainStage].number.value_or (100.0), 0.0, 100.0) / 100.0;
    result.decay2 = 0.0;
    result.sustain2 = result.sustain1;
    result.release = time (5);
    if (shapes == Shapes::otherPlayers)
        shapeAsOtherPlayers (result);

    // A stated curvature replaces the stage's default curve; the decay then takes its whole time, not
    // the part of a fall that lies above the sustain level.
    const auto shape = [&values] (int slot) -> std::optional<double>
    {
        const auto& value = values[(size_t) slot];
        if (! value.present)
            return std::nullopt;
        return std::clamp (value.number.value_or (0.0), -shapeLimit, shapeLimit);
    };
    if (const auto bend = shape (attackShapeSlot))
        result.attackShape = *bend;
    if (const auto bend = shape (decayShapeSlot))
    {
        result.decay1 = time (3);
        result.decay1Shape = *bend;
    }
    if (const auto bend = shape (releaseShapeSlot))
        result.releaseShape = *bend;
    envelope = result;

    if (depth != nullptr)
        *depth = std::clamp (values[depthSlot].number.value_or (0.0), -depthLimitCents, depthLimitCents);

    return true;
}

bool setOverFlexEnvelope (SfzBlock& block, const juce::String& name, const juce::String& value)
{
    for (int g = 0; g < numGenerators; ++g)
    {
        const auto generator = static_cast<Generator> (g);
        const auto& names = opcodeNames[(size_t) g];
        for (int slot = 0; slot < (int) names.size(); ++slot)
        {
            if (names[(size_t) slot] == nullptr || name != names[(size_t) slot])
                continue;

            using Codec = SfzFlexEnvelopeOpcodeCodec;
            const auto number = flexEnvelopeNumber (generator);
            if (! Codec::contains (block, number))
                return false;

            const auto prefix = Codec::prefix (number);
            const auto parsed = parseFiniteDouble (value);
            if (slot == depthSlot)
            {
                const auto target = generator == filter ? Codec::cutoff : Codec::pitch;
                const auto cents = std::clamp (parsed.value_or (0.0), -depthLimitCents, depthLimitCents);
                block.setOpcode (Codec::targetOpcode ({ number, target, 0.0 }), formatFixedTrimmed (cents, 6));
            }
            else if (slot >= attackShapeSlot)
            {
                const auto bend = std::clamp (parsed.value_or (0.0), -shapeLimit, shapeLimit);
                block.setOpcode (prefix + "shape" + juce::String (pointOfShapeSlot (slot)), formatFixedTrimmed (bend, 6));
            }
            else if (slot == sustainStage)
            {
                const auto level = formatFixedTrimmed (std::clamp (parsed.value_or (100.0), 0.0, 100.0) / 100.0, 6);
                block.setOpcode (prefix + "level3", level);
                block.setOpcode (prefix + "level4", level);
            }
            else
            {
                // Delay, attack, hold, decay and release (slots 0 to 3 and 5) are the times that lead
                // to the points of the same numbers.
                block.setOpcode (prefix + "time" + juce::String (slot),
                                 formatFixedTrimmed (std::max (parsed.value_or (0.0), 0.0), 6));
            }
            return true;
        }
    }

    return false;
}

void clear (SfzBlock& block, Generator generator)
{
    for (const auto* name : opcodeNames[(size_t) generator])
        if (name != nullptr && block.hasOpcode (name))
            block.removeOpcode (name);
}
} // namespace velmora::sfz::envelope_generator_opcodes
