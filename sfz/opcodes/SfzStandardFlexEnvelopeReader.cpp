#include "sfz/opcodes/SfzStandardFlexEnvelopeReader.h"

#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::sfz
{
namespace
{
constexpr int highestPoint = 31;
constexpr double levelTolerance = 1.0e-9;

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
    double time = 0.0, level = 0.0;
    bool curved = false;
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
        point.curved = shape && *shape != 0.0;
        for (const auto* field : { "time", "level" })
            if (has (block, prefix + field + number))
                names.push_back (prefix + field + number);
        if (shape && ! point.curved)
            names.push_back (prefix + "shape" + number);
    }
    return points;
}

/** The envelope as this program's envelope and the peak its levels are relative to, or none
    when its form does not fit that envelope. */
std::optional<std::pair<FlexEnvelopeSettings, double>> asProgramEnvelope (const std::vector<Point>& points,
                                                                         int sustainPoint)
{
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
    for (int k = 1; k <= last; ++k)
        if (points[(std::size_t) k].curved)
            return std::nullopt;
    if (std::abs (relative[1] - 1.0) > levelTolerance)
        return std::nullopt;

    FlexEnvelopeSettings settings;
    settings.delay = points[0].time;
    settings.attack = points[1].time;
    settings.attackShape = 0.0;
    settings.decay1Shape = settings.decay2Shape = settings.releaseShape = 0.0;

    auto k = 2;
    if (k <= held && std::abs (relative[(std::size_t) k] - 1.0) <= levelTolerance)
        settings.hold = points[(std::size_t) k++].time;

    const auto falls = held - k + 1;
    if (falls > 2)
        return std::nullopt;
    settings.sustain1 = falls >= 1 ? relative[(std::size_t) k] : 1.0;
    settings.decay1 = falls >= 1 ? points[(std::size_t) k].time : 0.0;
    settings.sustain2 = falls == 2 ? relative[(std::size_t) k + 1] : settings.sustain1;
    settings.decay2 = falls == 2 ? points[(std::size_t) k + 1].time : 0.0;
    if (settings.sustain1 > 1.0 - levelTolerance && falls >= 1)
        return std::nullopt; // a second hold does not fit
    if (settings.sustain2 > settings.sustain1 + levelTolerance)
        return std::nullopt; // the envelope falls from its peak to the held point

    // After the held point, one fall to 0 at most.
    if (last - held > 1 || (last > held && relative[(std::size_t) last] > levelTolerance))
        return std::nullopt;
    settings.release = last > held ? points[(std::size_t) last].time : 0.0;

    return std::pair{ settings, peak };
}
} // namespace

bool SfzStandardFlexEnvelopeReader::read (const SfzBlock& block, Target target, FlexEnvelopeSettings& settings,
                                          double& depthCents)
{
    const auto targetName = juce::String (target == Target::pitch ? "pitch" : "cutoff");
    const auto suffix = "_" + targetName;
    for (const auto& opcode : block.opcodes)
    {
        const auto prefix = targetPrefix (utf8BytesOf (opcode.name.text()), utf8BytesOf (suffix));
        if (prefix.isEmpty() || has (block, prefix + "points"))
            continue;

        const auto cents = valueOf (block, prefix + targetName);
        std::vector<juce::String> names;
        const auto points = pointsOf (block, prefix, names);
        const auto sustain = valueOf (block, prefix + "sustain");
        const auto envelope = asProgramEnvelope (points, sustain ? (int) std::lround (*sustain) : 0);
        if (! cents || ! envelope)
            continue;

        settings = envelope->first;
        depthCents = std::clamp (*cents * envelope->second, -12000.0, 12000.0);

        if (SfzOpcodeReads::isRecording())
        {
            names.push_back (prefix + targetName);
            if (sustain)
                names.push_back (prefix + "sustain");
            for (const auto& name : names)
                SfzOpcodeReads::note (name);
        }
        return true;
    }
    return false;
}
} // namespace velmora::sfz
