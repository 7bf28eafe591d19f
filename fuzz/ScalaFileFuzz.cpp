// Feeds arbitrary bytes to the Scala line reader the microtuning editor's import uses, then runs the
// token, integer and cents routines over every line, trapping on a broken invariant.
#include "sfz/MicrotuningScaleFileImporter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
using velmora::MicrotuningScaleFileImporter;

void check (bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;

    // Decode exactly as File::loadFileAsString does: through a MemoryOutputStream, whose block always
    // has spare room. String::createStringFromData on an exact-size buffer that holds nothing but a
    // UTF-8 byte order mark reads one byte past its end.
    juce::MemoryOutputStream stream;
    stream.write (data, size);
    const auto text = stream.toString();
    const auto lines = MicrotuningScaleFileImporter::splitMeaningfulLines (text);

    for (const auto& line : lines)
    {
        check (line.isNotEmpty() && line == line.trim());
        check (!line.containsChar ('!') && !line.containsAnyOf ("\r\n"));

        const auto token = MicrotuningScaleFileImporter::firstToken (line);
        check (token.isNotEmpty() && line.startsWith (token));

        if (const auto value = MicrotuningScaleFileImporter::parseInteger (line))
            check (juce::String (*value) == token);

        const auto cents = token.getDoubleValue();
        if (std::isfinite (cents))
        {
            const auto written = MicrotuningScaleFileImporter::formatScalaCents (cents);
            check (written.containsChar ('.'));
            if (std::abs (cents) < 1.0e9)
                check (std::abs (written.getDoubleValue() - cents) <= 1.0e-6);
        }
    }
    return 0;
}
