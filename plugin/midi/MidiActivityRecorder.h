#pragma once

#include "plugin/midi/MidiActivityRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace velmora::plugin
{
/** What the editor learns of incoming MIDI: note ons and offs, controllers 7 and 10, and program
    changes with the bank last selected on their channel, in three fixed rings, plus a flag that any
    MIDI arrived. The audio processor owns one; scan() runs on the audio thread at the start of every
    block, the drains and consumeActivityFlag() on the message thread (the editor's timer). */
class MidiActivityRecorder
{
public:
    struct NoteEvent
    {
        int note = 0; // 0..127
        bool isNoteOn = false;

        bool operator== (const NoteEvent&) const = default;
    };

    struct ControllerEvent
    {
        int controller = 0; // 7 or 10
        int value = 0;      // 0..127

        bool operator== (const ControllerEvent&) const = default;
    };

    struct ProgramChangeEvent
    {
        int bankMsb = 0; // 0..127 each
        int bankLsb = 0;
        int program = 0;

        bool operator== (const ProgramChangeEvent&) const = default;
    };

    static constexpr int numChannels = 16;

    /** Records the block's events in buffer order: notes (a note on with velocity 0 as an off), controllers
        7 and 10, program changes; controllers 0 and 32 set the channel's bank select. Everything else is
        left out, and program changes too where recordProgramChanges is false (the instrument takes them
        itself). Sets the activity flag when the buffer holds any event. Audio thread: no allocation,
        locks or I/O. */
    void scan (const juce::MidiBuffer& midi, bool recordProgramChanges = true) noexcept;

    /** Records one event given as its raw bytes (as scan() does for each event of a buffer). */
    void scanMessage (const std::uint8_t* data, int numBytes, bool recordProgramChanges = true) noexcept;

    /** Every channel's bank select back to 0 (preparation). Not while scan() runs. */
    void resetBankSelects() noexcept;

    int getBankSelectMsb (int channel) const noexcept { return bankSelectMsb[static_cast<size_t> (channel & 15)]; }
    int getBankSelectLsb (int channel) const noexcept { return bankSelectLsb[static_cast<size_t> (channel & 15)]; }

    /** The events recorded since the last drain, oldest first; at most 255, 255 and 63 (the newest). */
    std::vector<NoteEvent> drainNoteEvents() { return noteEvents.drain(); }
    std::vector<ControllerEvent> drainControllerEvents() { return controllerEvents.drain(); }
    std::vector<ProgramChangeEvent> drainProgramChangeEvents() { return programChangeEvents.drain(); }

    /** Whether MIDI arrived since the last call; clears the flag. */
    bool consumeActivityFlag() noexcept { return activity.exchange (false); }

    struct NoteCodec
    {
        static std::uint32_t pack (const NoteEvent& e) noexcept
        {
            return static_cast<std::uint32_t> (e.note & 0xff) | (e.isNoteOn ? 0x100u : 0u);
        }
        // Written as the event's whole 8-byte image, padding included, where the layout allows it.
        // Assembled field by field, the compiler keeps the padding bytes of the event unpacked before,
        // which chains every drained event to the previous one (the drain ran about 30% slower).
        static NoteEvent unpack (std::uint32_t w) noexcept
        {
            const auto note = static_cast<int> (w & 0xff);
            const bool isNoteOn = (w & 0x100u) != 0;

            if constexpr (std::is_trivially_copyable_v<NoteEvent> && sizeof (NoteEvent) == 8 && sizeof (bool) == 1 &&
                          offsetof (NoteEvent, note) == 0 && offsetof (NoteEvent, isNoteOn) == 4 &&
                          std::endian::native == std::endian::little)
            {
                const auto image = static_cast<std::uint64_t> (static_cast<std::uint32_t> (note)) |
                                   (static_cast<std::uint64_t> (isNoteOn) << 32);
                NoteEvent event;
                std::memcpy (static_cast<void*> (&event), &image, sizeof event);
                return event;
            }
            else
            {
                return { note, isNoteOn };
            }
        }
    };

    struct ControllerCodec
    {
        static std::uint32_t pack (const ControllerEvent& e) noexcept
        {
            return static_cast<std::uint32_t> (e.controller & 0xff) |
                   (static_cast<std::uint32_t> (e.value & 0xff) << 8);
        }
        static ControllerEvent unpack (std::uint32_t w) noexcept
        {
            return { static_cast<int> (w & 0xff), static_cast<int> ((w >> 8) & 0xff) };
        }
    };

    struct ProgramChangeCodec
    {
        static std::uint32_t pack (const ProgramChangeEvent& e) noexcept
        {
            return static_cast<std::uint32_t> (e.bankMsb & 0xff) |
                   (static_cast<std::uint32_t> (e.bankLsb & 0xff) << 8) |
                   (static_cast<std::uint32_t> (e.program & 0xff) << 16);
        }
        static ProgramChangeEvent unpack (std::uint32_t w) noexcept
        {
            return { static_cast<int> (w & 0xff), static_cast<int> ((w >> 8) & 0xff),
                     static_cast<int> ((w >> 16) & 0xff) };
        }
    };

    using NoteRing = MidiActivityRing<NoteEvent, NoteCodec, 256>;
    using ControllerRing = MidiActivityRing<ControllerEvent, ControllerCodec, 256>;
    using ProgramChangeRing = MidiActivityRing<ProgramChangeEvent, ProgramChangeCodec, 64>;

private:
    NoteRing noteEvents;
    ControllerRing controllerEvents;
    ProgramChangeRing programChangeEvents;
    std::array<int, numChannels> bankSelectMsb{};
    std::array<int, numChannels> bankSelectLsb{};
    std::atomic<bool> activity{ false };
};
} // namespace velmora::plugin
