// Feeds arbitrary bytes to the Scala line reader the microtuning editor's import uses, then runs the
// token, integer and cents routines over every line, trapping on a broken invariant.
#include "fuzz/FuzzText.h"
#include "sfz/structure/MicrotuningScaleFileImporter.h"
#include "sfz/document/SfzValueParsers.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
using velmora::MicrotuningScaleFileImporter;
using velmora::fuzz::check;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto text = velmora::fuzz::decodeAsFileText (data, size);
    const auto lines = MicrotuningScaleFileImporter::splitMeaningfulLines (text);

    for (const auto& line : lines)
    {
        check (line.isNotEmpty() && line == line.trim());
        check (! line.containsChar ('!') && ! line.containsAnyOf ("\r\n"));

        const auto token = MicrotuningScaleFileImporter::firstToken (line);
        check (token.isNotEmpty() && line.startsWith (token));

        if (const auto value = MicrotuningScaleFileImporter::parseInteger (line))
            check (juce::String (*value) == token);

        // JUCE's own getDoubleValue overflows an int on long exponents; read as the SFZ layer does.
        const auto cents = velmora::sfz::parseDoubleValue (token).value_or (0.0);
        if (std::isfinite (cents))
        {
            const auto written = MicrotuningScaleFileImporter::formatScalaCents (cents);
            check (written.containsChar ('.'));
            if (std::abs (cents) < 1.0e9)
                check (std::abs (velmora::sfz::parseDoubleValue (written).value_or (0.0) - cents) <= 1.0e-6);
        }
    }
    return 0;
}
