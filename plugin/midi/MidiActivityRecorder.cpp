#include "plugin/midi/MidiActivityRecorder.h"

namespace velmora::plugin
{
void MidiActivityRecorder::scan (const juce::MidiBuffer& midi, bool recordProgramChanges) noexcept
{
    bool any = false;

    for (const auto metadata : midi)
    {
        any = true;
        scanMessage (metadata.data, metadata.numBytes, recordProgramChanges);
    }

    if (any)
        activity.store (true);
}

void MidiActivityRecorder::scanMessage (const std::uint8_t* data, int numBytes, bool recordProgramChanges) noexcept
{
    if (data == nullptr || numBytes < 2)
        return;

    const auto status = static_cast<int> (data[0]);

    // Data bytes carry 7 bits; a malformed message with the top bit set is read as its low bits.
    const auto first = static_cast<int> (data[1] & 0x7f);
    const auto second = numBytes >= 3 ? static_cast<int> (data[2] & 0x7f) : 0;

    if (status >= 0xf0 || status < 0x80)
        return; // system messages and stray data bytes carry nothing the editor follows

    const auto channel = static_cast<size_t> (status & 0x0f);

    switch (status & 0xf0)
    {
        case 0x90:
            if (numBytes >= 3)
                noteEvents.push ({ first, second > 0 });
            break;

        case 0x80:
            if (numBytes >= 3)
                noteEvents.push ({ first, false });
            break;

        case 0xc0:
            if (recordProgramChanges)
                programChangeEvents.push ({ bankSelectMsb[channel], bankSelectLsb[channel], first });
            break;

        case 0xb0:
            if (numBytes < 3)
                break;

            if (first == 0)
                bankSelectMsb[channel] = second;
            else if (first == 32)
                bankSelectLsb[channel] = second;
            else if (first == 7 || first == 10)
                controllerEvents.push ({ first, second });
            break;

        default:
            break;
    }
}

void MidiActivityRecorder::resetBankSelects() noexcept
{
    bankSelectMsb.fill (0);
    bankSelectLsb.fill (0);
}
} // namespace velmora::plugin
