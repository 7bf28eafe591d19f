#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"

#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace velmora::sfz
{
namespace
{
constexpr int numPoints = 6;
constexpr double maxShape = 9.0;
constexpr int sustainPoint = 4; // the second sustain point is held while the key is down

// The level of each point that the envelope's shape fixes: the start, the attack's peak, the end of the
// hold and the end of the release. The two sustain levels between are settings.
constexpr std::array<std::optional<double>, numPoints> fixedLevels{ 0.0, 1.0, 1.0, std::nullopt, std::nullopt, 0.0 };

// An opcode of the envelope's fixed shape counts as played when it holds what the envelope plays anyway,
// as in a file this program wrote. Looked up through the index: a lookup through the block counts the
// name as read whatever it holds.
void noteWhenItHolds (const SfzBlock& block, const juce::String& name, double played)
{
    const auto found = block.lastIndexByName.find (utf8BytesOf (name));
    if (found == block.lastIndexByName.end())
        return;

    if (const auto value = parseFiniteDouble (block.opcodes[found->second].value);
        value && std::abs (*value - played) <= 1.0e-9)
        SfzOpcodeReads::note (name);
}

// Envelope opcodes are written with six decimals: enough for sample-accurate times at any rate.
SfzOpcodeText formatNumber (double value)
{
    return formatFixedTrimmed (value, 6);
}

// The opcode's number, or no value when it is absent or empty (an absent opcode and an empty value read
// the same). A non-finite number reads as the caller's current value, so NaN or infinity in a file
// never replaces a setting.
std::optional<double> readNumber (const SfzBlock& block, const juce::String& name, double current)
{
    const auto text = block.getLastOpcodeValue (name);
    if (! parseDoubleValue (text).has_value())
        return std::nullopt;

    return parseFiniteDouble (text).value_or (current);
}

void readTime (const SfzBlock& block, const juce::String& name, double& field)
{
    if (const auto value = readNumber (block, name, field))
        field = std::max (*value, 0.0);
}

// A missing shape means a straight segment, not the field's present value.
void readShape (const SfzBlock& block, const juce::String& name, double& field)
{
    field = std::clamp (readNumber (block, name, field).value_or (0.0), -maxShape, maxShape);
}

void readLevel (const SfzBlock& block, const juce::String& name, double& field)
{
    if (const auto value = readNumber (block, name, field))
        field = std::clamp (*value, 0.0, 1.0);
}

const char* targetName (int target)
{
    switch (target)
    {
        case SfzFlexEnvelopeOpcodeCodec::cutoff:
            return "cutoff";
        case SfzFlexEnvelopeOpcodeCodec::cutoff2:
            return "cutoff2";
        case SfzFlexEnvelopeOpcodeCodec::pitch:
            return "pitch";
        case SfzFlexEnvelopeOpcodeCodec::volume:
            return "volume";
        default:
            return "amplitude";
    }
}
} // namespace

namespace
{
constexpr int highestEnvelopeNumber = 99;

/** The opcode names of one envelope number, registered once per process and shared by every block
    written. */
struct EnvelopeNames
{
    using Name = SfzOpcodeIndex::RegisteredName;

    juce::String prefix;
    Name points, sustain;
    std::array<Name, 5> targets;
    std::array<Name, numPoints> times, levels, shapes;
};

const EnvelopeNames& namesOf (int envelopeNumber)
{
    static const auto table = []
    {
        std::vector<EnvelopeNames> made ((std::size_t) highestEnvelopeNumber);
        for (int number = 1; number <= highestEnvelopeNumber; ++number)
        {
            auto& names = made[(std::size_t) number - 1];
            names.prefix = "eg" + juce::String (number).paddedLeft ('0', 2) + "_";
            using Name = EnvelopeNames::Name;
            names.points = Name (names.prefix + "points");
            names.sustain = Name (names.prefix + "sustain");
            for (int target = 0; target < (int) names.targets.size(); ++target)
                names.targets[(std::size_t) target] = Name (names.prefix + targetName (target));
            for (int k = 0; k < numPoints; ++k)
            {
                names.times[(std::size_t) k] = Name (names.prefix + "time" + juce::String (k));
                names.levels[(std::size_t) k] = Name (names.prefix + "level" + juce::String (k));
                names.shapes[(std::size_t) k] = Name (names.prefix + "shape" + juce::String (k));
            }
        }
        return made;
    }();

    return table[(std::size_t) juce::jlimit (1, highestEnvelopeNumber, envelopeNumber) - 1];
}

int targetIndex (int target)
{
    return target >= SfzFlexEnvelopeOpcodeCodec::cutoff && target <= SfzFlexEnvelopeOpcodeCodec::volume
               ? target
               : SfzFlexEnvelopeOpcodeCodec::amplitude;
}
} // namespace

juce::String SfzFlexEnvelopeOpcodeCodec::prefix (int envelopeNumber)
{
    return namesOf (envelopeNumber).prefix;
}

juce::String SfzFlexEnvelopeOpcodeCodec::targetOpcode (const Assignment& assignment)
{
    return namesOf (assignment.envelopeNumber).targets[(std::size_t) targetIndex (assignment.target)].text();
}

bool SfzFlexEnvelopeOpcodeCodec::contains (const SfzBlock& block, int envelopeNumber)
{
    return block.hasOpcode (prefix (envelopeNumber) + "points");
}

void SfzFlexEnvelopeOpcodeCodec::read (const SfzBlock& block, const Assignment& assignment,
                                       FlexEnvelopeSettings& settings, double* depth)
{
    if (! contains (block, assignment.envelopeNumber))
        return;

    const auto p = prefix (assignment.envelopeNumber);

    readTime (block, p + "time0", settings.delay);
    readTime (block, p + "time1", settings.attack);
    readShape (block, p + "shape1", settings.attackShape);
    readTime (block, p + "time2", settings.hold);
    readTime (block, p + "time3", settings.decay1);
    readShape (block, p + "shape3", settings.decay1Shape);
    readLevel (block, p + "level3", settings.sustain1);
    readTime (block, p + "time4", settings.decay2);
    readShape (block, p + "shape4", settings.decay2Shape);
    readLevel (block, p + "level4", settings.sustain2);
    readTime (block, p + "time5", settings.release);
    readShape (block, p + "shape5", settings.releaseShape);

    if (SfzOpcodeReads::isRecording())
    {
        for (int k = 0; k < numPoints; ++k)
            if (const auto level = fixedLevels[(size_t) k])
                noteWhenItHolds (block, p + "level" + juce::String (k), *level);

        noteWhenItHolds (block, p + "sustain", sustainPoint);
        if (depth == nullptr)
            noteWhenItHolds (block, targetOpcode (assignment), assignment.depth);
    }

    if (depth != nullptr)
    {
        if (const auto value = readNumber (block, targetOpcode (assignment), *depth))
            *depth = *value;
        else
            *depth = assignment.depth;
    }
}

void SfzFlexEnvelopeOpcodeCodec::write (SfzBlock& block, const Assignment& assignment,
                                        const FlexEnvelopeSettings& settings)
{
    clear (block, assignment.envelopeNumber);

    // The numbers written, in the order below: the depth, the times and levels of each point, the shapes.
    constexpr std::size_t numNumbers = 1 + 2 * numPoints + 4;
    const auto shape = [] (double value) { return std::clamp (value, -maxShape, maxShape); };
    const std::array<double, numNumbers> numbers{ assignment.depth,
                                                  std::max (settings.delay, 0.0),
                                                  *fixedLevels[0],
                                                  std::max (settings.attack, 0.0),
                                                  *fixedLevels[1],
                                                  std::max (settings.hold, 0.0),
                                                  *fixedLevels[2],
                                                  std::max (settings.decay1, 0.0),
                                                  std::clamp (settings.sustain1, 0.0, 1.0),
                                                  std::max (settings.decay2, 0.0),
                                                  std::clamp (settings.sustain2, 0.0, 1.0),
                                                  std::max (settings.release, 0.0),
                                                  *fixedLevels[5],
                                                  shape (settings.attackShape),
                                                  shape (settings.decay1Shape),
                                                  shape (settings.decay2Shape),
                                                  shape (settings.releaseShape) };

    // The regions of an instrument mostly share one envelope: the texts of the last numbers written on
    // this thread are kept, compared bit for bit (so -0.0 and 0.0 or two NaNs never swap texts).
    struct Written
    {
        std::array<double, numNumbers> numbers{};
        std::array<SfzOpcodeText, numNumbers> texts;
        bool isSet = false;
    };
    thread_local Written last;
    if (! last.isSet || std::memcmp (last.numbers.data(), numbers.data(), sizeof (numbers)) != 0)
    {
        for (std::size_t i = 0; i < numNumbers; ++i)
            last.texts[i] = formatNumber (numbers[i]);
        last.numbers = numbers;
        last.isSet = true;
    }

    // Every name is new to the block now, and each is the shared text of the table.
    const auto& names = namesOf (assignment.envelopeNumber);
    const auto& texts = last.texts;
    static const auto pointCount = integerText (numPoints), sustainIndex = integerText (sustainPoint);

    std::array<SfzBlock::RegisteredValue, 3 + 2 * numPoints + 4> opcodes;
    std::size_t n = 0;
    opcodes[n++] = { &names.targets[(std::size_t) targetIndex (assignment.target)], &texts[0] };
    opcodes[n++] = { &names.points, &pointCount };
    opcodes[n++] = { &names.sustain, &sustainIndex };

    for (std::size_t k = 0; k < (std::size_t) numPoints; ++k)
    {
        opcodes[n++] = { &names.times[k], &texts[1 + 2 * k] };
        opcodes[n++] = { &names.levels[k], &texts[2 + 2 * k] };
    }

    // The delay (segment 0) and the hold (segment 2) are flat, so they have no shape opcode.
    for (std::size_t k = 0; k < 4; ++k)
        opcodes[n++] = { &names.shapes[k < 1 ? 1 : k + 2], &texts[1 + 2 * numPoints + k] };

    jassert (n == opcodes.size());
    block.appendRegisteredOpcodes (opcodes.data(), n);
}

void SfzFlexEnvelopeOpcodeCodec::clear (SfzBlock& block, int envelopeNumber)
{
    // Block names are lower case and the prefix is lower-case ASCII, so a byte comparison finds what a
    // comparison ignoring case would; one pass, and none when nothing matches.
    const auto key = utf8BytesOf (namesOf (envelopeNumber).prefix);
    const auto matches = [key] (std::string_view name) { return name.substr (0, key.size()) == key; };

    if (std::any_of (block.opcodes.begin(), block.opcodes.end(),
                     [&matches] (const SfzOpcode& opcode) { return matches (utf8BytesOf (opcode.name)); }))
        block.removeOpcodesIf (matches);
}
} // namespace velmora::sfz
