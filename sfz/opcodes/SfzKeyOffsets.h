#pragma once

#include "sfz/document/SfzDocument.h"

namespace velmora::sfz
{
/** Carries out the key offsets a file's <control> headers state ("octave_offset", 12 semitones each, and
    "note_offset", one each): every key a region answers moves by them and so does the key it plays
    unshifted, so a region on key 60 under "octave_offset=1" answers note 72 at the pitch key 60 gave.
    The offsets are written into the key opcodes of the blocks after them ("key", "lokey", "hikey",
    "pitch_keycenter", the keytrack centres and the crossfade key ranges) and then removed, so that
    the compile, the editor and a save all read the keys that play. Keyswitches stay where they are.
    Pure on the document; loader threads (it allocates). */
struct SfzKeyOffsets
{
    static void apply (SfzDocument& document);
};
} // namespace velmora::sfz
