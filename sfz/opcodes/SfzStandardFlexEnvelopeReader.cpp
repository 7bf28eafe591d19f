#include "sfz/opcodes/SfzStandardFlexEnvelopeReader.h"

#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace velmora::sfz
{
namespace
{
constexpr int highestPoint = 31;
constexpr double levelTolerance = 1.0e-9;
constexpr double shapeLimit = 9.0; // this program's envelopes bend no further; past it the curves barely differ

// Looked up through the index, which does not count the name as read.
bool has (const SfzBlock& block, const juce::String& name)
{
    return block.lastIndexByName.find (utf8BytesOf (name)) != block.lastIndexByName.end();
}

/** The effective value of an opcode as a finite number, or none when it is absent or not a number. */
std::optional<double> valueOf (const SfzBlock& block, const juce::String& name)
{
    const auto found = block.lastIndexByName.find (utf8BytesOf (name));
    if (found == block.lastIndexByName.end())
        return std::nullopt;
    return parseFiniteDouble (block.opcodes[found->second].value);
}

/** The envelope prefix ("eg1_", "eg01_") of a name of the form "egN_" and the target, or an empty text. */
juce::String targetPrefix (std::string_view name, std::string_view target)
{
    if (name.size() <= 2 + target.size() || name.substr (0, 2) != "eg" ||
        name.substr (name.size() - target.size()) != target)
        return {};

    const auto digits = name.substr (2, name.size() - 2 - target.size());
    if (digits.empty() || digits.size() > 2 || digits.find_first_not_of ("0123456789") != std::string_view::npos)
        return {};

    return juce::String::fromUTF8 (name.data(), (int) (2 + digits.size() + 1));
}

struct Point
{
    double time = 0.0, level = 0.0, shape = 0.0;
};

/** The points the file gives an envelope, up to its highest numbered one, and the names that hold them. */
std::vector<Point> pointsOf (const SfzBlock& block, const juce::String& prefix, std::vector<juce::String>& names)
{
    std::vector<Point> points;
    for (int k = 0; k <= highestPoint; ++k)
    {
        const auto number = juce::String (k);
        const auto time = valueOf (block, prefix + "time" + number);
        const auto level = valueOf (block, prefix + "level" + number);
        const auto shape = valueOf (block, prefix + "shape" + number);
        if (! time && ! level && ! shape)
            continue;

        points.resize ((std::size_t) k + 1);
        auto& point = points[(std::size_t) k];
        point.time = std::max (time.value_or (0.0), 0.0);
        point.level = std::clamp (level.value_or (0.0), -1.0, 1.0);
        point.shape = std::clamp (shape.value_or (0.0), -shapeLimit, shapeLimit);
        for (const auto* field : { "time", "level", "shape" })
            if (has (block, prefix + field + number))
                names.push_back (prefix + field + number);
    }
    return points;
}

/** The envelope as this program's envelope, or none when its form does not fit that envelope. */
std::optional<SfzStandardFlexEnvelopeReader::Mapping> asProgramEnvelope (const std::vector<Point>& points,
                                                                        int sustainPoint)
{
    using Stage = SfzStandardFlexEnvelopeReader::Stage;
    if (points.size() < 2 || std::abs (points[0].level) > levelTolerance)
        return std::nullopt;

    double peak = 0.0;
    for (const auto& point : points)
        if (std::abs (point.level) > std::abs (peak))
            peak = point.level;
    if (peak == 0.0)
        return std::nullopt;

    // Every level on the peak's side of 0, as a fraction of it.
    std::vector<double> relative;
    for (const auto& point : points)
    {
        const auto fraction = point.level / peak;
        if (fraction < -levelTolerance)
            return std::nullopt;
        relative.push_back (std::clamp (fraction, 0.0, 1.0));
    }

    const auto last = (int) points.size() - 1;
    // Without a sustain point the envelope runs through its points and stays on the last.
    const auto held = sustainPoint >= 1 && sustainPoint <= last ? sustainPoint : last;
    if (std::abs (relative[1] - 1.0) > levelTolerance)
        return std::nullopt;

    SfzStandardFlexEnvelopeReader::Mapping mapping;
    mapping.peak = peak;
    mapping.heldPoint = held;
    mapping.timeStages.assign (points.size(), Stage::none);
    auto& settings = mapping.settings;
    const auto at = [&points] (int k) -> const Point& { return points[(std::size_t) k]; };

    settings.delay = at (0).time;
    mapping.timeStages[0] = Stage::delay;
    settings.attack = at (1).time;
    settings.attackShape = at (1).shape;
    mapping.timeStages[1] = Stage::attack;

    // A flat segment at the peak is the hold; its curve bends nothing.
    auto k = 2;
    if (k <= held && std::abs (relative[(std::size_t) k] - 1.0) <= levelTolerance)
    {
        settings.hold = at (k).time;
        mapping.timeStages[(std::size_t) k++] = Stage::hold;
    }

    const auto falls = held - k + 1;
    if (falls > 2)
        return std::nullopt;
    settings.sustain1 = falls >= 1 ? relative[(std::size_t) k] : 1.0;
    settings.decay1 = falls >= 1 ? at (k).time : 0.0;
    settings.decay1Shape = falls >= 1 ? at (k).shape : 0.0;
    settings.sustain2 = falls == 2 ? relative[(std::size_t) k + 1] : settings.sustain1;
    settings.decay2 = falls == 2 ? at (k + 1).time : 0.0;
    settings.decay2Shape = falls == 2 ? at (k + 1).shape : 0.0;
    if (settings.sustain1 > 1.0 - levelTolerance && falls >= 1)
        return std::nullopt; // a second hold does not fit
    if (settings.sustain2 > settings.sustain1 + levelTolerance)
        return std::nullopt; // the envelope falls from its peak to the held point
    if (falls >= 1)
        mapping.timeStages[(std::size_t) k] = Stage::decay1;
    if (falls == 2)
        mapping.timeStages[(std::size_t) k + 1] = Stage::decay2;
    mapping.heldLevelAlone = falls == 1;

    // After the held point, one fall to 0 at most.
    if (last - held > 1 || (last > held && relative[(std::size_t) last] > levelTolerance))
        return std::nullopt;
    settings.release = last > held ? at (last).time : 0.0;
    settings.releaseShape = last > held ? at (last).shape : 0.0;
    if (last > held)
        mapping.timeStages[(std::size_t) last] = Stage::release;

    return mapping;
}
} // namespace

bool SfzStandardFlexEnvelopeReader::statesAmplitudeStages (const SfzBlock& block)
{
    for (const auto* name : { "ampeg_delay", "ampeg_start", "ampeg_attack", "ampeg_hold", "ampeg_decay", "ampeg_sustain" })
        if (block.lastIndexByName.find (std::string_view (name)) != block.lastIndexByName.end())
            return true;
    return false;
}

const char* SfzStandardFlexEnvelopeReader::targetName (Target target) noexcept
{
    switch (target)
    {
        case Target::pitch: return "pitch";
        case Target::cutoff: return "cutoff";
        case Target::amplitude: return "amplitude";
        case Target::volume: return "volume";
    }
    return "pitch";
}

std::optional<SfzStandardFlexEnvelopeReader::Mapping>
    SfzStandardFlexEnvelopeReader::find (const SfzBlock& block, Target target, const FlexEnvelopeSettings& defaults)
{
    const auto name = juce::String (targetName (target));
    const auto suffix = "_" + name;
    for (const auto& opcode : block.opcodes)
    {
        const auto prefix = targetPrefix (utf8BytesOf (opcode.name.text()), utf8BytesOf (suffix));
        if (prefix.isEmpty() || has (block, prefix + "points"))
            continue;

        const auto amount = valueOf (block, prefix + name);
        std::vector<juce::String> names;
        const auto points = pointsOf (block, prefix, names);
        const auto sustain = valueOf (block, prefix + "sustain");
        auto mapping = asProgramEnvelope (points, sustain ? (int) std::lround (*sustain) : 0);
        // The level has no side below 0.
        if (! amount || ! mapping || (target == Target::amplitude && (mapping->peak < 0.0 || *amount < 0.0)))
            continue;

        if (target == Target::amplitude)
        {
            // The level is the amplitude envelope's times this one's: on key-up the shorter release ends it.
            auto& settings = mapping->settings;
            const auto hasRelease = mapping->timeStages.back() == Stage::release;
            if (! hasRelease || defaults.release < settings.release)
            {
                settings.release = defaults.release;
                settings.releaseShape = defaults.releaseShape;
            }
        }

        mapping->prefix = prefix;
        mapping->amount = *amount;
        mapping->names = std::move (names);
        mapping->names.push_back (prefix + name);
        if (sustain)
            mapping->names.push_back (prefix + "sustain");
        return mapping;
    }
    return std::nullopt;
}

bool SfzStandardFlexEnvelopeReader::read (const SfzBlock& block, Target target, FlexEnvelopeSettings& settings,
                                          double& depth, juce::String* prefix)
{
    const auto mapping = find (block, target, settings);
    if (! mapping)
        return false;

    // The load wrote the controller forms this program's envelope takes as its stage and depth forms:
    // one still here on a time, a level or this target's depth is one it cannot take.
    const auto targetForm = mapping->prefix + targetName (target) + "_oncc";
    for (const auto& opcode : block.opcodes)
    {
        const auto& name = opcode.name.text();
        if (! name.startsWith (mapping->prefix) || ! name.contains ("_oncc"))
            continue;
        const auto rest = name.substring (mapping->prefix.length());
        if (rest.startsWith ("time") || rest.startsWith ("level") || name.startsWith (targetForm))
            return false;
    }
    if (prefix != nullptr)
        *prefix = mapping->prefix;

    settings = mapping->settings;
    if (target == Target::amplitude)
        depth = std::clamp (mapping->amount / 100.0 * mapping->peak, 0.0, 1.0);
    else if (target == Target::volume)
        depth = std::clamp (mapping->amount * mapping->peak, -96.0, 24.0);
    else
        depth = std::clamp (mapping->amount * mapping->peak, -12000.0, 12000.0);

    if (SfzOpcodeReads::isRecording())
        for (const auto& name : mapping->names)
            SfzOpcodeReads::note (name);
    return true;
}
} // namespace velmora::sfz
