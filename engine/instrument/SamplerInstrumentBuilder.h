#pragma once

#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/settings/InstrumentPlaybackMode.h"

#include <juce_core/juce_core.h>

namespace velmora::engine
{
/** Turns an SFZ document into the compiled regions and the instrument structure of one playback mode:
    tone groups with round-robin lanes and linked families in tone mode, drum notes with layers and
    lanes in drum mode, and the round-robin key under which the voices count the turns of a tone group.
    Every reference it writes is a region block ordinal (RegionRef); the structure's rows and microtuning
    are the compiler's. A stateless const object: loader, import and pool threads and the message thread
    may call it at once; never the audio thread (it allocates and asks the file system). */
class SamplerInstrumentBuilder
{
public:
    /** Never fails: every problem is a line of the warnings, which are priorWarnings followed by the
        compiler's and, withConversionNotes, the notes on round-robin constructs that were simplified. A
        document without regions gives an empty structure in the requested mode. */
    sfz::SfzCompiler::Result build (const sfz::SfzDocument& document, InstrumentPlaybackMode mode,
                                    juce::String priorWarnings, bool withConversionNotes) const;
};
} // namespace velmora::engine
