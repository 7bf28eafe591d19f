#pragma once

#include <juce_core/juce_core.h>

namespace velmora::engine
{
/** The kinds of instrument file the program opens, each with the load it goes through: an SFZ file (a
    plain file or an entry of a ".sfzlib" archive, "/L/Lib.sfzlib/dir/a.sfz") through the SFZ load,
    every other kind through the engine's import of that format. */
enum class InstrumentFileFormat
{
    unknown,
    sfz,                  // ".sfz"
    soundFont,            // ".sf2"
    exs,                  // ".exs"
    korgMultisample,      // ".kmp" (its KSF samples beside it)
    decentSamplerPreset,  // ".dspreset"
    decentSamplerLibrary, // ".dslibrary"
    kontakt,              // ".nki"
    yamaha                // ".x7u" (Montage), ".x8u" (MODX)
};

/** The format a file is opened as, chosen by its extension ignoring case; the file need not exist. A
    ".sfzlib" archive itself, a folder name and any other extension are unknown. Any thread. */
InstrumentFileFormat instrumentFileFormatOf (const juce::File& file);

/** Whether the format is read by an importer (everything but SFZ and unknown). */
bool isForeignInstrumentFormat (InstrumentFileFormat format) noexcept;

/** Why a file whose format is unknown does not open, as one line that callers put after the file's
    name ("not an instrument file (.sfz, .sf2, ...)"). */
juce::String unknownInstrumentFormatError (const juce::File& file);
} // namespace velmora::engine
