#pragma once

#include "sfz/document/SfzDocument.h"

#include <array>

namespace velmora::sfz
{
/** The values MIDI controllers 0..127 start from before any MIDI arrives, as an instrument's control
    header gives them ("set_ccN" 0..127, "set_hdccN" 0..1): a controller the instrument names starts at
    its value, and a reset of the controllers brings it back there; every other controller starts at 0.
    Plain and trivially copyable, so the audio thread copies and compares it freely. */
struct ControllerStartValues
{
    static constexpr int numControllers = 128;

    std::array<float, numControllers> values{}; // controller value / 127 (0..1); 0 where not stated
    std::array<bool, numControllers> stated{};  // the instrument gives the controller a start value

    /** The start value of a controller (0 where none is stated or the number is outside 0..127). */
    float valueOf (int controller) const noexcept
    {
        return controller >= 0 && controller < numControllers ? values[(std::size_t) controller] : 0.0f;
    }

    bool any() const noexcept;

    /** The start values the document's control headers state: of one controller the last opcode in
        document order counts, whichever of the two forms it is; a value that is no number is passed over
        and values beyond the range are clamped. */
    static ControllerStartValues read (const SfzDocument& document);

    /** Writes the stated values into the document's first control header (a new one at the top when it
        has none): "set_ccN" where the value is a whole MIDI value, else "set_hdccN". Nothing when no
        value is stated. */
    void writeTo (SfzDocument& document) const;

    bool operator== (const ControllerStartValues&) const = default;
};
} // namespace velmora::sfz
