#pragma once

#include "engine/voice/LfoProcessor.h"
#include "engine/voice/LfoVoiceControls.h"
#include "engine/voice/MidiModulationState.h"
#include "engine/voice/play/RegionVoicePlay.h"
#include "sfz/settings/ExtraLfoSettings.h"

#include <array>
#include <memory>

namespace velmora::engine
{
/** A voice's LFOs past its five (another player's file that states more of them): each started at
    note-on with its controller forms read then, run once a block, its value moving the voice directly
    through the LFO shifts: pitch, level, amplitude, pan, filters, width and equaliser. It reads its set
    in ExtraLfoSets, which outlives every voice. Owned by a voice; prepare() off the audio thread (it
    allocates the LFOs' running state once, apart from the voice, which a voice without such LFOs never
    touches), everything else on it: no allocation, locks or I/O. */
class ExtraLfoBank
{
public:
    static constexpr int maxLfos = ExtraLfoSet::maxLfos;
    using SlotValues = LfoVoiceControls::Values;

    void prepare (double sampleRate);

    /** Starts the set's LFOs (none for null, or before prepare()); controls has started the note. */
    void start (const ExtraLfoSet* set, const LfoVoiceControls& controls, const MidiModulationState& midi,
                double lfoStartSeconds) noexcept;

    void clear() noexcept { numRunning = 0; }

    /** Takes where other's LFOs are in their cycles, when it runs the same set: a glide's new voice
        carries on its source's swing. */
    void continueFrom (const ExtraLfoBank& other) noexcept;

    bool isActive() const noexcept { return numRunning > 0; }
    bool movesEq() const noexcept { return isActive() && set->movesEq(); }

    /** Moves every LFO on by a block, each at its rate swung by the five's values of the block (slots)
        and by the others' (this block's for one before it, the last block's for one after). */
    void run (int numSamples, const SlotValues& slots) noexcept;

    /** The Hz the LFOs' values add to the rate of LFO k of the five. */
    double rateSwingIntoSlot (int k) const noexcept;

    /** Adds what the LFOs' values of the block move to the shifts. */
    void addShifts (const LfoVoiceControls& controls, const MidiModulationState& midi,
                    RegionVoicePlay::LfoShifts& shifts) const noexcept;

private:
    struct Running
    {
        std::array<bool, maxLfos> audible{};
        std::array<float, maxLfos> startedHz{}; // the rate the note-on set, before any swing
        std::array<double, maxLfos> swungHz{};
        std::array<float, maxLfos> values{};
        std::array<LfoProcessor, maxLfos> lfos;
    };

    const ExtraLfoSet* set = nullptr;
    int numRunning = 0;
    std::unique_ptr<Running> running; // once prepared
};
} // namespace velmora::engine
