#pragma once

#include "sfz/compiler/play/RegionPlay.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/opcodes/TextAddressTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::sfz
{
/** The controller curves of a document: the seven built-in ones (0 linear 0..1, 1 bipolar -1..1,
    2 linear 1..0, 3 bipolar 1..-1, 4 x squared, 5 square root of x, 6 square root of 1 - x) and the
    "<curve>" headers, each with its "curve_index" and "vNNN" points, linear between the points it
    gives (v000 is 0 and v127 is 1 where the header leaves them out). A header's index replaces a
    built-in curve of the same number. */
class ControllerCurves
{
public:
    using Curve = std::array<float, ControllerRoute::numCurvePoints>;

    ControllerCurves() = default;
    explicit ControllerCurves (const SfzDocument& document);

    /** The curve of an index; an index that names no curve gives curve 0. */
    const Curve& get (int index) const noexcept;
    static const Curve& builtIn (int index) noexcept;

    /** The "<curve>" headers read, by index (the built-ins they replace included). */
    const std::map<int, Curve>& headers() const noexcept { return fromHeaders; }

    static bool isCurveHeader (const SfzBlock& block) noexcept;

private:
    std::map<int, Curve> fromHeaders;
};

/** Reads the opcodes of RegionPlay: keyswitches, velocity and key crossfades, voice limits, start
    variations and the controller routes ("amplitude_oncc7", "pan_cc10", "ampeg_attackcc1",
    "cutoff_curvecc74", ...), the equaliser bands, the pedal opcodes, "ampeg_dynamic" and the conditions on the extended
    controllers ("hicc130", "locc133"). The levels are applied outermost first (global, then the group with its
    master, then the region), each replacing what an outer one stated; a route's depth, curve and
    smoothing may come from different levels. The per-region limits ("polyphony", "group", "off_by",
    "off_mode", "off_time", "off_shape") count only where a region states them: on a group they are the
    group's own settings. In an SFZ file written for other players a region takes how it is stopped
    ("off_mode", "off_time", "off_shape") from every level, as SFZ layers them, and an "off_time" that no
    "off_mode" comes with selects the time mode. The controller forms the group's modulation matrix reads
    ("gain_cc1", "pan_cc10", "cutoff_cc74", "pitch_oncc1", ...) are the group's when a global or group
    states them.

    One reader serves one compile on one thread (it keeps a table of the names it has seen); it records
    the names it uses as read. */
class RegionPlayReader
{
public:
    explicit RegionPlayReader (const SfzDocument& document);

    /** The part of a region's reading that its group's levels give, applied in order (outermost first),
        each a list of {name, value} pairs. */
    class Draft
    {
    public:
        RegionPlay play;

    private:
        friend class RegionPlayReader;
        struct RouteParts
        {
            std::optional<double> depth;
            int curveIndex = 0;
            double smoothMs = 0.0;
            juce::StringArray shapingNames; // the curve and smoothing opcodes, read only with a depth
        };
        std::map<std::pair<int, int>, RouteParts> routes; // by target and controller
        bool offModeStated = false, offTimeStated = false;
        std::map<int, ExtendedCondition> conditions;      // by controller
    };

    /** Applies one outer level: name and value texts in order, as a level map holds them. */
    template <typename Pairs>
    void applyOuterLevel (const Pairs& pairs, Draft& draft)
    {
        for (const auto& [name, value] : pairs)
            apply (name, value, false, draft);
    }

    /** The region's play from its group's draft and its own block. */
    RegionPlay finish (Draft draft, const SfzBlock& region);

    const ControllerCurves& curves() const noexcept { return controllerCurves; }

    /** The opcode names a region's play is written back with, for the save: the routes as "_onccN",
        "_curveccN" and "_smoothccN", the rest by their own names. */
    static void write (const RegionPlay& play, SfzBlock& block);

    /** The load report's line that names the articulations of the keyswitches ("Keyswitches: C1 Long,
        C#1 Short."), by the key each region selects with and its "sw_label"; empty when no region
        labels one. */
    template <typename Regions>
    static juce::String describeKeyswitches (const Regions& regions)
    {
        std::map<int, juce::String> labels;
        for (const auto& region : regions)
            if (region.play.swLabel.isNotEmpty())
                labels.try_emplace (keyswitchOf (region.play), region.play.swLabel);
        return describeKeyswitchLabels (labels);
    }

    /** True for a name this reader takes when a region states it. */
    static bool isPlayOpcode (const juce::String& name);

private:
    static int keyswitchOf (const RegionPlay& play) noexcept;
    static juce::String describeKeyswitchLabels (const std::map<int, juce::String>& labels);

    struct Name
    {
        enum Kind : std::uint8_t
        {
            other,
            scalar,      // one of the plain fields; field says which
            routeDepth,  // "_onccN", "_ccN"
            routeCurve,  // "_curveccN"
            routeSmooth, // "_smoothccN"
            conditionLow,  // "loccN" of an extended controller
            conditionHigh, // "hiccN" of an extended controller
        };
        Kind kind = other;
        std::uint8_t field = 0;
        int target = 0;
        int controller = 0;
        bool regionOnly = false; // the per-region limits
        bool stopControl = false; // "off_mode", "off_time", "off_shape"
        bool groupMatrixForm = false; // a form the group's matrix reads where a group states it
    };

    static Name classify (const juce::String& name);
    void apply (const juce::String& name, const juce::String& value, bool fromRegion, Draft& draft);

    ControllerCurves controllerCurves;
    TextAddressTable<Name> names;
    bool writtenForOtherPlayers = false;
};
} // namespace velmora::sfz
