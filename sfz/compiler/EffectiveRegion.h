#pragma once

#include "library/LibraryFileAccess.h"
#include "sfz/compiler/VelocityCurve.h"
#include "sfz/compiler/play/RegionPlay.h"
#include "sfz/settings/CcCrossfadeSettings.h"
#include "sfz/settings/FilterSettings.h"
#include "sfz/settings/FlexEnvelopeSettings.h"
#include "sfz/settings/MicrotuningScale.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::sfz
{
/** One playable region of an SFZ document with everything it inherits from its global and group headers
    resolved into plain fields. Made by SfzCompiler; the instrument builder then sets the round-robin
    fields, and the sample store copies it into its playable region, after which it is only read. A plain
    value that owns all it holds (it allocates when copied); not for the audio thread to copy. */
struct EffectiveRegion
{
    /** One controller condition ("loccN" / "hiccN") that restricts when the region plays. */
    struct CcCondition
    {
        int controller = -1;    // MIDI controller 0..127
        int low = 0;            // lowest accepted controller value
        int high = 127;         // highest accepted controller value
        bool fromGroup = false; // last set by a group header rather than by the region or the global header

        bool operator== (const CcCondition&) const = default;
    };

    static constexpr int numFilters = 2;

    juce::File sampleFile;   // resolved, also for samples inside a ".sfzlib" archive; may not exist
    // What the compile's look at sampleFile found, handed on so that the load does not read it again
    // (exists false when it was missing or not looked at as it is).
    library::LibraryFileAccess::FileStatus sampleFileStatus;
    juce::String samplePath; // the "sample" value, normalised, as the document writes it
    juce::String groupId;    // "__velmora_group_" + the group header's 1-based ordinal, "__velmora_group_0" before it
    juce::String groupLabel; // trimmed "group_label" of the enclosing group
    juce::String roundRobinKey; // shared by the regions of one round-robin family; set by the builder

    int keyLow = 0;                    // 0..127
    int keyHigh = 127;                 // keyLow..127
    int velocityLow = 0;               // 0..127
    int velocityHigh = 127;            // velocityLow..127
    int pitchKeycenter = 60;           // key at which the sample plays at its recorded pitch
    int pitchKeytrackCentsPerKey = -1; // the region's own tracking, 0..200; -1 when the region sets none
    double transpose = 0.0;            // semitones, global plus region (the group's lives in its settings)
    double tuneCents = 0.0;            // cents, global plus region
    MicrotuningScale microtuning;      // the document's scale
    double volumeDb = 0.0;             // the region's own gain
    double pan = 0.0;                  // the region's own pan, -100 left .. 100 right
    std::int64_t offset = 0;           // start offset in frames, never negative
    /** The last frame played ("end"), inclusive, as the document gives it: past the sample's last frame
        the sample plays to its end, and below offset the region is silent. Empty when no level gives
        one. */
    std::optional<std::int64_t> end;
    int trigger = 0;                   // 0 attack, 1 release, 2 first, 3 legato, 4 one-shot
    bool oneShot = false;              // plays its sample once to the end, whatever note-off comes
    /** The region's own "loop_mode" is not a one-shot one while its group, master or global says
        "one_shot": the region plays by its own mode, even though the group is one-shot. */
    bool ownLoopModeOverridesOneShot = false;
    int seqPosition = 0;               // position in a sequential round robin; 0 for none
    int seqLength = 0;                 // length of that round robin; 0 for none
    bool sequentialRoundRobin = false; // set by the compiler, and by the builder for lanes
    double randomLow = 0.0;            // random-selection window, 0..1
    double randomHigh = 1.0;
    bool randomRoundRobin = false; // set by the compiler, and by the builder for lanes
    int programLow = 0;            // the MIDI programs the region answers ("loprog", "hiprog"), 0..127
    int programHigh = 127;
    bool statesPrograms = false;   // a level of the region states "loprog" or "hiprog"
    int ccTriggerController = -1;  // controller of the primary condition or crossfade; -1 for none
    int ccTriggerLow = 0;          // low value of that condition
    int ccTriggerHigh = 127;       // high value of that condition
    CcCrossfadeSettings ccCrossfade;
    std::vector<CcCondition> ccConditions; // every condition of the region, ascending by controller
    FlexEnvelopeSettings ampEnvelope;      // the group's envelope 1
    std::array<FlexEnvelopeSettings, numFilters> filterEnvelopes{}; // the group's envelopes 2 and 3
    std::array<FilterSettings, numFilters> filters{};               // the group's filters 1 and 2
    bool loopEnabled = false;
    std::int64_t loopStart = 0; // first looped frame, never negative
    std::int64_t loopEnd = 0;   // one past the last looped frame; above loopStart when the loop is on
    /** A loop mode asked for a loop without giving this bound: the sample store takes it from the loop
        stored in the sample file (the loop stays off when the file holds none). Until then the loop is
        off, and loopStart / loopEnd hold only the bound the region did give. */
    bool loopStartFromSample = false;
    bool loopEndFromSample = false;
    /** No loop mode is stated at any level of a file written for other players: the region loops
        continuously when its sample file stores a loop (SFZ's default), with the bounds the region gives
        and the file's for those it leaves open, and plays without a loop when the file stores none. The
        sample store decides; loopStart / loopEnd hold the bounds the region gave. */
    bool loopModeFromSample = false;

    /** The velocity curve of the level ("amp_velcurve_N"), the region's own or else the innermost header's
        that states one; empty for none. A curve replaces the velocity tracking of the level. */
    VelocityCurve velocityCurve;

    /** Keyswitches, velocity and key crossfades, the region's own voice limits, start variations and
        controller routes. */
    RegionPlay play;

    /** The region's position among the document's region blocks (the RegionRef numbering), counting
        blocks the compiler skipped for naming no sample; -1 for a region that did not come from a
        document. Its position in CompiledInstrument::regions is the row numbering. */
    int regionBlockIndex = -1;

    bool operator== (const EffectiveRegion&) const = default;
};
} // namespace velmora::sfz
