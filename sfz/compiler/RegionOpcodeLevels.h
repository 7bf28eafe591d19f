#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/SfzRuntimeOpcodeValues.h"
#include "sfz/opcodes/TextAddressTable.h"
#include "sfz/settings/CcCrossfadeSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

// The levels of opcodes the compile layers (control, global, master, group, region), the region opcodes
// it reads into fields, and the per-compile tables that read each value text once. For the compiler's
// own files only.
namespace velmora::sfz::compiler_detail
{
inline std::string_view viewOf (const juce::String& text) noexcept
{
    return utf8BytesOf (text);
}

// UTF-8 bytes sort as their code points do, so this orders names as juce::String's operator< does,
// and it lets names written in the code be looked up without building a juce::String.
struct NameOrder
{
    using is_transparent = void;

    bool operator() (const juce::String& a, const juce::String& b) const noexcept { return viewOf (a) < viewOf (b); }
    bool operator() (const juce::String& a, std::string_view b) const noexcept { return viewOf (a) < b; }
    bool operator() (std::string_view a, const juce::String& b) const noexcept { return a < viewOf (b); }
};

using LevelMap = std::map<juce::String, juce::String, NameOrder>;

void applyBlockOpcodes (LevelMap& map, const SfzBlock& block);

inline const juce::String* findIn (const LevelMap& map, std::string_view name)
{
    const auto found = map.find (name);
    if (found == map.end())
        return nullptr;

    SfzOpcodeReads::note (found->first);
    return &found->second;
}

inline juce::String valueIn (const LevelMap& map, std::string_view name)
{
    const auto* value = findIn (map, name);
    return value != nullptr ? *value : juce::String();
}

inline std::optional<double> readFiniteFrom (const LevelMap& map, std::string_view name)
{
    if (const auto* value = findIn (map, name))
        return parseFiniteDouble (*value);

    return std::nullopt;
}

bool isCrossfadeOpcode (std::string_view name);

// The opcodes a region's fields come from, each with a slot of its own.
enum RegionOpcode : std::uint8_t
{
    sampleOpcode,
    lokeyOpcode,
    hikeyOpcode,
    pitchKeycenterOpcode,
    lovelOpcode,
    hivelOpcode,
    pitchKeytrackOpcode,
    transposeOpcode,
    tuneOpcode,
    volumeOpcode,
    panOpcode,
    offsetOpcode,
    triggerOpcode,
    seqPositionOpcode,
    seqLengthOpcode,
    lorandOpcode,
    hirandOpcode,
    loopModeOpcode,
    loopStartOpcode,
    loopEndOpcode,
    regionLabelOpcode,
    endOpcode,
    globalVolumeOpcode,
    masterVolumeOpcode,
    groupVolumeOpcode,
    amplitudeOpcode,
    globalAmplitudeOpcode,
    masterAmplitudeOpcode,
    groupAmplitudeOpcode,
    loprogOpcode,
    hiprogOpcode,
    regionLevelOpcode, // this program's level added to every region of its own files
    numRegionOpcodes,

    keyShorthand = numRegionOpcodes, // "key": lokey, hikey and pitch_keycenter at once
    crossfadeOpcode,                 // one of the crossfade names
    envelopeGeneratorOpcode,         // an SFZ v1 envelope opcode ("ampeg_release")
    otherOpcode                      // nothing a region's fields read
};

inline constexpr std::array<std::string_view, numRegionOpcodes> regionOpcodeNames{
    "sample",       "lokey",      "hikey",  "pitch_keycenter", "lovel",    "hivel",       "pitch_keytrack",
    "transpose",    "tune",       "volume", "pan",             "offset",   "trigger",     "seq_position",
    "seq_length",   "lorand",     "hirand", "loop_mode",       "loop_start", "loop_end", "region_label", "end",
    "global_volume", "master_volume", "group_volume", "amplitude", "global_amplitude", "master_amplitude",
    "group_amplitude", "loprog", "hiprog", "brevont_region_level"
};

RegionOpcode classifyName (const juce::String& name);

using OpcodeValues = std::array<const juce::String*, numRegionOpcodes>; // null where a level lacks the name

/** One value text read in each way the region fields read it, each worked out on first use. */
struct ReadValue
{
    enum LoopWord : std::uint8_t
    {
        noLoopWord,  // empty after trimming
        oneShotLoop, // "one_shot" or "oneshot"
        loopWord,    // "loop_continuous", "loop_sustain" or "loop"
        otherWord
    };

    juce::String text;
    std::optional<std::optional<int>> note, integer;
    std::optional<std::optional<double>> finite;
    std::optional<int> triggerWord;
    std::optional<bool> blank;
    std::optional<LoopWord> loop;

    std::optional<int> midiNote() { return get (note, [this] { return parseMidiNote (text); }); }
    std::optional<int> parsedInteger() { return get (integer, [this] { return parseInteger (text); }); }
    std::optional<double> finiteDouble() { return get (finite, [this] { return parseFiniteDouble (text); }); }
    int trigger() { return get (triggerWord, [this] { return runtime_opcodes::parseTriggerWord (text); }); }
    bool isBlank() { return get (blank, [this] { return text.trim().isEmpty(); }); }

    LoopWord loopMode()
    {
        return get (loop,
                    [this]
                    {
                        if (isBlank())
                            return noLoopWord;

                        const auto mode = text.trim().toLowerCase();
                        if (runtime_opcodes::isOneShotWord (mode))
                            return oneShotLoop;

                        return mode == "loop_continuous" || mode == "loop_sustain" || mode == "loop" ? loopWord
                                                                                                    : otherWord;
                    });
    }

private:
    template <typename T, typename Make>
    static T get (std::optional<T>& cached, Make&& make)
    {
        if (! cached)
            cached = make();

        return *cached;
    }
};

/** Every value text the compile reads, each read once. An absent opcode reads as the empty text, as a
    lookup that finds nothing gives. */
class ReadValues
{
public:
    ReadValue& of (const juce::String* value)
    {
        const auto& text = value != nullptr ? *value : empty;
        return table.get (text,
                          [] (const juce::String& t)
                          {
                              ReadValue read;
                              read.text = t;
                              return read;
                          });
    }

private:
    const juce::String empty;
    TextAddressTable<ReadValue> table;
};

/** What a region block itself says: the last value of each name it writes, "key" expanded where it
    stands (so whichever of "key" and "lokey" comes last wins), read in one pass over its opcodes. */
struct RegionLevel
{
    OpcodeValues values{};
    bool hasCrossfadeOpcodes = false;
    bool hasEnvelopeGeneratorOpcodes = false;
};

class RegionReader
{
public:
    RegionLevel read (const SfzBlock& block);

private:
    TextAddressTable<RegionOpcode> names;
};

/** What the global and group maps give every region of the current group, worked out again only when
    a control, global or group header has changed a map. */
struct InheritedLevels
{
    struct CrossfadeResult
    {
        int controller, low, high; // the primary condition it was read for
        int ccTriggerController, ccTriggerLow, ccTriggerHigh;
        CcCrossfadeSettings ccCrossfade;
    };

    OpcodeValues inner{};  // the group's value, else the global one
    OpcodeValues global{}; // the global value alone
    OpcodeValues group{};  // the group's (or its master's) value alone
    OpcodeValues played{}; // the first global block's own value, which the global settings play
    juce::String defaultPath;
    SfzBlock crossfade;                     // the crossfade opcodes of the global map, then the group's
    std::vector<CrossfadeResult> crossfades; // read from crossfade alone, by primary condition

    /** playedGlobal: the first global block's opcodes, where they differ from the global map (a file
        whose later global header started a new scope); null when the global map is what plays. */
    void read (const LevelMap& control, const LevelMap& globalMap, const LevelMap& group,
               const LevelMap* playedGlobal = nullptr);
};

/** The three levels a region sees: the region block's own values over the inherited ones. A name
    present with an empty value still hides the outer levels: that is how a region switches an
    inherited opcode off. */
struct Levels
{
    const InheritedLevels& inherited;
    const RegionLevel& region;

    const juce::String* find (RegionOpcode opcode) const
    {
        const auto* own = region.values[opcode];
        return own != nullptr ? own : inherited.inner[opcode];
    }

    const juce::String* own (RegionOpcode opcode) const { return region.values[opcode]; }
};
} // namespace velmora::sfz::compiler_detail
