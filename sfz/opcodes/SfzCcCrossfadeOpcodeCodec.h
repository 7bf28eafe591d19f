#pragma once

#include "sfz/settings/CcCrossfadeSettings.h"
#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/document/SfzDocument.h"

namespace velmora::sfz
{
/** Reads and edits the standard SFZ controller crossfade opcodes of a block: "xfin_loccN",
    "xfin_hiccN", "xfout_loccN", "xfout_hiccN" (N a controller 0..127) and "xf_cccurve". Static functions
    over caller-owned blocks; no state, any thread but the audio thread (they build strings).

    To rewrite a block's crossfade: clearPrimaryCrossfade with the settings' ccTriggerController,
    writeCurve, then writeFadeIn when hasFadeIn and writeFadeOut when hasFadeOut, each with
    ccTriggerController. */
class SfzCcCrossfadeOpcodeCodec
{
public:
    /** Reads the curve and the fade ranges into settings the caller has already filled. Only ranges of
        the settings' ccTriggerController count when it is valid; when it is not (-1), the block's own
        controller is adopted and the trigger range is set to the middles of the fades. Fields the block
        says nothing about keep their values. */
    static void readFromBlock (const SfzBlock& block, GroupRuntimeSettings& settings);

    /** Removes the four range opcodes of the controller and of the controller the block's crossfade
        opcodes actually use, and every "xf_cccurve". */
    static void clearPrimaryCrossfade (SfzBlock& block, int controller);

    /** Sets "xfin_loccN" / "xfin_hiccN" to the smaller / larger value, clamped to 0..127. An invalid
        controller writes nothing. */
    static void writeFadeIn (SfzBlock& block, int controller, int a, int b);

    /** As writeFadeIn, with "xfout_loccN" / "xfout_hiccN". */
    static void writeFadeOut (SfzBlock& block, int controller, int a, int b);

    /** Sets "xf_cccurve" to "gain" for the gain curve and "power" for any other value. */
    static void writeCurve (SfzBlock& block, CcCrossfadeCurve curve);
};
} // namespace velmora::sfz
