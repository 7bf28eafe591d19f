#pragma once

#include "plugin/processor/VelmoraAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace velmora::plugin
{
/** The offline renderer's command line:
        velmora-render --sfz FILE --midi FILE --wav OUT [--preset N] [--strict] [--block 512] [--rate 48000]
                       [--voices 160]
        velmora-render --list-presets FILE
    renders the MIDI file with the instrument (OfflineRenderer) into a 32-bit float stereo WAV file, the
    processor's output as it is. The instrument is any file the program opens, chosen by its extension
    (engine::instrumentFileFormatOf): an SFZ file or an entry of a ".sfzlib" archive, or an import of
    another sampler's format; --preset picks a SoundFont's preset by its index (the first importable one
    without it), and --list-presets prints a SoundFont's presets (index, bank, program, name) and exits.
    Nothing is written beside the instrument: a format whose import unpacks or writes samples beside
    its file is imported through a link in a temporary folder that is removed afterwards.

    The load's warnings are printed on err, then every sample file that did not load; the render goes
    on without them, unless --strict, which then writes no WAV and exits with 1. The last two lines on
    out are "real-time factor: X" (audio seconds per CPU second of the whole process while rendering,
    loading excluded) and "peak voices: N". A bad argument, an input that is missing or does not read,
    an output that cannot be replaced (library::FileReplacement: a folder, device, FIFO or socket, a
    read-only file, a missing folder) or a load that fails prints one line on err, leaves no WAV behind
    and gives exit code 1; success gives 0. --help (or -h) prints the usage and --version the program's
    version on out, and exit with 0, whatever else is given. Runs on the calling thread. */
struct RenderCommand
{
    static constexpr const char* usage =
        "usage: velmora-render --sfz FILE --midi FILE --wav OUT [--preset N] [--strict] [--block 512] "
        "[--rate 48000] [--voices 160], or velmora-render --list-presets FILE, --help or --version";

    /** arguments excludes the program name. */
    static int run (const juce::StringArray& arguments, std::ostream& out, std::ostream& err,
                    const VelmoraAudioProcessor::Options& options = {});
};
} // namespace velmora::plugin
