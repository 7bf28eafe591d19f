#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::sfz
{
/** The MIDI controller number (0..127) that an opcode name carries after a prefix, as in "locc64" or
    "xfin_hicc1", or none. The name must be the prefix (compared without regard to case) followed by one
    or more decimal digits and nothing else; leading zeros are allowed ("locc007" is controller 7). A
    digit string of any length is read without overflow: a huge number is simply not a controller.
    Modulation opcodes also name the sources just past the MIDI range (pitch bend, aftertouch...), so a
    caller can raise the highest number accepted. Pure; allocates nothing. */
std::optional<int> parseControllerSuffix (const juce::String& name, const juce::String& prefix,
                                          int highestController = 127) noexcept;
} // namespace velmora::sfz
