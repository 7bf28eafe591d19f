#pragma once

#include "plugin/processor/VelmoraAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace velmora::plugin
{
/** The offline renderer's command line:
        velmora-render --sfz FILE --midi FILE --wav OUT [--block 512] [--rate 48000] [--voices 160]
    renders the MIDI file with the SFZ instrument (OfflineRenderer) into a 32-bit float stereo WAV file,
    the processor's output as it is. Its last two lines on out are "real-time factor: X" (audio seconds
    per CPU second of the whole process while rendering, loading excluded) and "peak voices: N". A bad
    argument, an input that is missing or does not read, an output that cannot be written or a load that
    fails prints one line on err, leaves no WAV behind and gives exit code 1; success gives 0. The WAV is
    written beside its target and moved into place at the end. Runs on the calling thread. */
struct RenderCommand
{
    static constexpr const char* usage =
        "usage: velmora-render --sfz FILE --midi FILE --wav OUT [--block 512] [--rate 48000] [--voices 160]";

    /** arguments excludes the program name. */
    static int run (const juce::StringArray& arguments, std::ostream& out, std::ostream& err,
                    const VelmoraAudioProcessor::Options& options = {});
};
} // namespace velmora::plugin
