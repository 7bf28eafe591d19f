#include "sfz/opcodes/SfzEnvelopeGeneratorOpcodes.h"

#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <optional>

namespace velmora::sfz::envelope_generator_opcodes
{
namespace
{
constexpr int depthSlot = 6; // after the six stages
constexpr int sustainStage = 4;
constexpr double depthLimitCents = 12000.0;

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

bool read (std::initializer_list<const SfzBlock*> layers, Generator generator, FlexEnvelopeSettings& envelope,
           double* depth)
{
    const auto& names = opcodeNames[(size_t) generator];

    std::array<LayeredValue, 7> values{};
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
    envelope = result;

    if (depth != nullptr)
        *depth = std::clamp (values[depthSlot].number.value_or (0.0), -depthLimitCents, depthLimitCents);

    return true;
}

void clear (SfzBlock& block, Generator generator)
{
    for (const auto* name : opcodeNames[(size_t) generator])
        if (name != nullptr && block.hasOpcode (name))
            block.removeOpcode (name);
}
} // namespace velmora::sfz::envelope_generator_opcodes
