/*
 * Chooses an instrument file's format from its extension through one table, which also supplies
 * the extensions listed in the error text, so a new row reaches both.
 */
#include "engine/sampler/InstrumentFileFormat.h"

#include <array>
#include <utility>

namespace velmora::engine
{
namespace
{
// The size must equal the number of rows, as a spare element would hold a null extension. The row
// order is the order shown to the user.
constexpr std::array<std::pair<const char*, InstrumentFileFormat>, 9> formatsByExtension{ {
    { ".sfz", InstrumentFileFormat::sfz },
    { ".sf2", InstrumentFileFormat::soundFont },
    { ".exs", InstrumentFileFormat::exs },
    { ".kmp", InstrumentFileFormat::korgMultisample },
    { ".dspreset", InstrumentFileFormat::decentSamplerPreset },
    { ".dslibrary", InstrumentFileFormat::decentSamplerLibrary },
    { ".nki", InstrumentFileFormat::kontakt },
    { ".x7u", InstrumentFileFormat::yamaha },
    { ".x8u", InstrumentFileFormat::yamaha },
} };
} // namespace

InstrumentFileFormat instrumentFileFormatOf (const juce::File& file)
{
    const auto extension = file.getFileExtension();

    // The extension includes its dot, as the table's entries do; a file without one matches no
    // row.
    for (const auto& [known, format] : formatsByExtension)
        if (extension.equalsIgnoreCase (known))
            return format;

    return InstrumentFileFormat::unknown;
}

bool isForeignInstrumentFormat (InstrumentFileFormat format) noexcept
{
    return format != InstrumentFileFormat::unknown && format != InstrumentFileFormat::sfz;
}

juce::String unknownInstrumentFormatError (const juce::File& file)
{
    juce::StringArray extensions;

    for (const auto& entry : formatsByExtension)
        extensions.add (entry.first);

    // An archive has no row and so counts as unknown; it gets a hint on naming an entry instead of
    // the list.
    if (file.hasFileExtension (".sfzlib"))
        return "it is a library archive: name an instrument inside it, as in " + file.getFileName()
               + "/folder/instrument.sfz";

    return "not an instrument file (" + extensions.joinIntoString (", ") + ")";
}
} // namespace velmora::engine
