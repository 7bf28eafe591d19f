#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <unordered_map>

namespace velmora::ui
{
/** What the group settings panel shows for one tone group or drum note. Choice fields hold the item
    id of their list, counted from 1. Plain value; the panel, the main view and the models copy it. */
struct GroupSettingsPanelState
{
    int triggerId = 1;          // 1 Attack, 2 Release, 3 First, 4 Legato, 5 One Shot
    int repeatId = 1;           // 1 Overlap, 2 Stop Previous, 3 Fade Previous
    int polyphonyId = 6;        // 1..8 the listed counts; 1000 one voice; 1000 + n n voices
    int voiceCount = 32;        // what polyphonyId stands for, 1..128
    int roundRobinId = 1;       // 1 Off, 2 Sequential, 3 Random
    int roundRobinPosition = 1; // shown for the focused lane, 1 or more
    int exclusiveGroupId = 1;   // 1 Off; n + 1 is exclusive group n (up to 11)
    int centerKey = 60;
    int keyLow = 0;
    int keyHigh = 127;
    int ccTrigger = -1; // controller that crossfades the group; -1 off
    int ccRangeLow = 0;
    int ccRangeHigh = 127;

    // The crossfade block: copied to and from the runtime settings' crossfade record as a whole. The
    // panel edits percent and curve only and hands the explicit fade ranges back as it got them.
    float ccCrossfadePercent = 30.0f; // 0..100
    int ccCrossfadeCurve = 1;         // 1 power, 0 gain
    bool ccFadeInEnabled = false;
    int ccFadeInLow = 0;
    int ccFadeInHigh = 0;
    bool ccFadeOutEnabled = false;
    int ccFadeOutLow = 127;
    int ccFadeOutHigh = 127;

    int velocityLow = 1;
    int velocityHigh = 127;
    int transpose = 0;                // semitones, -24..24
    int portamentoTypeId = 1;         // 1 "rtr", 2 "rpi"
    int portamentoVelocityModeId = 1; // 1 latest, 2 first, 3 note
    bool portamentoReferenceManual = false;
    float portamentoReferenceMs = 0.0f; // 0.1..5000 when set by hand
    float portamentoMs = 0.0f;          // 0..500
    int portamentoModeId = 1;           // 1 fixed, 2 scaled
    float portamentoCurve = 0.0f;       // -100..100
    int portamentoLimit = 127;          // 1..23 semitones; 127 no limit
    std::array<float, 4> sendLevels{};  // a drum note's send levels, 0..1 each
    float portamentoVelocityTimePercent = 0.0f; // -100..100

    bool operator== (const GroupSettingsPanelState&) const = default;
};

/** Which of a drum layer's settings one edit in the group settings panel changed: the receiver copies
    only the marked fields (ccTrigger, ccRangeLow, ccRangeHigh, ccCrossfadeCurve, ccCrossfadePercent)
    from the state that comes with it. */
struct GroupSettingsPanelDrumCcChange
{
    bool ccTriggerChanged = false;
    bool ccLowChanged = false;
    bool ccHighChanged = false;
    bool crossfadeCurveChanged = false;
    bool crossfadePercentChanged = false;

    bool operator== (const GroupSettingsPanelDrumCcChange&) const = default;
};

/** One filter slot of the sound editor. mode and slope hold whole numbers; readers round them. */
struct EditorPanelFilterSlot
{
    double cutoff = 20000.0; // Hz, 20..20000
    double resonance = 0.0;  // 0..20; the engine's resonance is twice this
    double depth = 0.0;      // envelope depth in percent, -100..100
    double slope = 12.0;     // 12 or 24 dB per octave
    double mode = 0.0;       // 0 LP, 1 HP, 2 BP

    bool operator== (const EditorPanelFilterSlot&) const = default;
};

/** An envelope as the envelope editor draws it. Times in seconds 0..100, curves -9..9 (0 straight),
    sustain levels 0..1. */
struct EnvelopeEditorShape
{
    float attack = 0.0f;
    float attackShape = 0.0f;
    float hold = 0.0f;
    float decay1 = 0.0f;
    float decay1Shape = -5.0f;
    float sustain1 = 1.0f;
    float decay2 = 0.0f;
    float decay2Shape = -5.0f;
    float sustain2 = 1.0f;
    float release = 0.0f;
    float releaseShape = -5.0f;

    bool operator== (const EnvelopeEditorShape&) const = default;
};

/** Six modulation routes of one editor section. Source 1 is none, destination 1000 is none, and a
    depth of 0.5 is no modulation (0 full negative, 1 full positive). */
struct ModulationMatrixEditorState
{
    static constexpr int numRoutes = 6;
    static constexpr int noSource = 1;
    static constexpr int noDestination = 1000;

    std::array<int, numRoutes> sources{ 1, 1, 1, 1, 1, 1 };
    std::array<int, numRoutes> destinations{ 1000, 1000, 1000, 1000, 1000, 1000 };
    std::array<float, numRoutes> depths{ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

    /** Whether route i modulates anything: a source other than none and a destination other than none. */
    bool isActive (int route) const noexcept
    {
        return sources[(size_t) route] >= 2 && destinations[(size_t) route] != noDestination;
    }

    bool operator== (const ModulationMatrixEditorState&) const = default;
};

/** One LFO. waveform is the list id: 1 Sine, 2 Saw, 3 Square, 4 Random S&H, 5 Triangle, 6 Pulse 75%,
    7 Pulse 25%, 8 Pulse 12.5%; the editor's list offers it plus 100 when free running. */
struct LfoEditorState
{
    int waveform = 1;
    bool bipolar = true;
    bool freeRunning = false;
    float rate = 5.0f;   // Hz, 0.01..20
    float delay = 0.0f;  // seconds, 0..10
    float attack = 0.0f; // fade-in seconds, 0..10

    bool operator== (const LfoEditorState&) const = default;
};

/** One keytrack source: its centre note as note / 127. */
struct KeytrackEditorState
{
    float centerNote = 64.0f / 127.0f;

    bool operator== (const KeytrackEditorState&) const = default;
};

/** What the sound editor shows for one tone group or drum note. */
struct EditorPanelState
{
    double volumeDb = 0.0;           // -120..6
    double pan = 0.0;                // -100..100
    double pitchCoarse = 0.0;        // semitones, -12..12
    double pitchFine = 0.0;          // cents, -100..100
    double pitchEnvelopeDepth = 0.0; // semitones, -120..120
    double ampDelay = 0.0;           // seconds, 0..10
    std::array<EditorPanelFilterSlot, 2> filterSlots{};
    EnvelopeEditorShape ampShape;
    std::array<EnvelopeEditorShape, 2> filterShapes{};
    EnvelopeEditorShape pitchShape;
    ModulationMatrixEditorState ampMatrix = makeDefaultAmpMatrix();
    std::array<ModulationMatrixEditorState, 2> filterMatrices{};
    ModulationMatrixEditorState pitchMatrix;
    int pitchKeytrackCentsPerKey = 100; // 0..200
    bool sustainPedalEnabled = true;
    std::array<LfoEditorState, 5> lfos{};
    int selectedLfo = 0; // view: the LFO the switcher shows, 0..4
    std::array<KeytrackEditorState, 3> keytracks{};
    int selectedKeytrack = 0; // view: 0..2
    bool ampEnvelopeMixed = false;
    bool filterEnvelopeMixed = false;
    int selectedFilter = 0;          // the slot the filter section shows; also the SFZ write order
    int lfoColumnSelection = 0;      // view: 0..4
    int keytrackColumnSelection = 0; // view: 0..2

    /** The amplitude matrix of a new record: velocity to volume at full positive depth. */
    static ModulationMatrixEditorState makeDefaultAmpMatrix() noexcept
    {
        ModulationMatrixEditorState matrix;
        matrix.sources[0] = 5;
        matrix.destinations[0] = 1;
        matrix.depths[0] = 1.0f;
        return matrix;
    }

    bool operator== (const EditorPanelState&) const = default;
};

/** Flags of one filter slot whose value differs across the selection. */
struct EditorPanelFilterSlotFlags
{
    bool cutoff = false;
    bool resonance = false;
    bool depth = false;
    bool slope = false;
    bool mode = false;

    bool operator== (const EditorPanelFilterSlotFlags&) const = default;
};

/** Flags of one LFO whose value differs across the selection. */
struct EditorPanelLfoFlags
{
    bool rate = false;
    bool delay = false;
    bool attack = false;

    bool operator== (const EditorPanelLfoFlags&) const = default;
};

/** Which sound editor controls show "MUL" because the selected groups or notes hold different values.
    An envelope's seven flags are its attack, hold, decay1, sustain1, decay2, sustain2 and release. */
struct EditorPanelMixedValueState
{
    using EnvelopeFlags = std::array<bool, 7>;
    using MatrixDepthFlags = std::array<bool, 6>;

    bool volumeDb = false;
    bool pan = false;
    bool pitchCoarse = false;
    bool pitchFine = false;
    bool pitchEnvelopeDepth = false;
    bool ampDelay = false;
    std::array<EditorPanelFilterSlotFlags, 2> filterSlots{};
    EnvelopeFlags ampEnvelope{};
    std::array<EnvelopeFlags, 2> filterEnvelopes{};
    EnvelopeFlags pitchEnvelope{};
    MatrixDepthFlags ampMatrixDepths{};
    std::array<MatrixDepthFlags, 2> filterMatrixDepths{};
    MatrixDepthFlags pitchMatrixDepths{};
    bool pitchKeytrackCentsPerKey = false;
    bool sustainPedalEnabled = false;
    std::array<EditorPanelLfoFlags, 5> lfos{};

    bool operator== (const EditorPanelMixedValueState&) const = default;
};

/** The main view's records per tone group id or per drum note, and its envelope override flags. */
using SettingsStateMap = std::unordered_map<int, GroupSettingsPanelState>;
using EditorStateMap = std::unordered_map<int, EditorPanelState>;
using OverrideFlagMap = std::unordered_map<int, bool>;

/** The voice count a polyphony id stands for: ids 1..8 give 1, 2, 4, ... 128; 1000 gives 1; an id
    above 1000 gives id - 1000, at most 128; any other id 32. */
int voiceCountForPolyphonyId (int polyphonyId) noexcept;

/** The polyphony id for a voice count: below 2 gives 1; the listed counts 2..128 their list id; any
    other count n gives 1000 + min (n, 128). */
int polyphonyIdForVoiceCount (int voiceCount) noexcept;
} // namespace velmora::ui
