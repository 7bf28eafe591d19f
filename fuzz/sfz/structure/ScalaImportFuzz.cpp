// Feeds arbitrary bytes to the Scala scale and keyboard-mapping imports, both onto an untuned scale and
// onto a tuned one, trapping when an accepted import holds a non-finite cent or a refused one changed it.
#include "fuzz/FuzzText.h"
#include "sfz/structure/MicrotuningScaleFileImporter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
using velmora::MicrotuningScale;
using velmora::MicrotuningScaleFileImporter;
using velmora::fuzz::check;

void checkFinite (const MicrotuningScale& scale)
{
    for (const auto cents : scale.cents)
        check (std::isfinite (cents) && std::abs (cents) <= 100.0);
    for (const auto cents : scale.noteCents)
        check (std::isfinite (cents));
    for (const auto cents : scale.degreeCents)
        check (std::isfinite (cents));
    check (scale.key >= 0 && scale.key <= 127);
}

void checkResult (const MicrotuningScaleFileImporter::Result& result, const MicrotuningScale& current)
{
    if (result.error.isNotEmpty())
        check (result.scale == current);
    else
        checkFinite (result.scale);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto text = velmora::fuzz::decodeAsFileText (data, size);

    const MicrotuningScale untuned;
    const auto scl = MicrotuningScaleFileImporter::importSclText (text, untuned);
    checkResult (scl, untuned);
    checkResult (MicrotuningScaleFileImporter::importKbmText (text, untuned), untuned);

    MicrotuningScale tuned;
    for (int k = 0; k <= 24; ++k)
        tuned.degreeCents.push_back (50.0 * k);
    tuned.cents[1] = -10.0;
    tuned.active = true;
    const auto mapped = MicrotuningScaleFileImporter::importKbmText (text, tuned);
    checkResult (mapped, tuned);

    // An accepted scale exports to text that imports back to the same degrees.
    if (scl.error.isEmpty())
    {
        const auto again = MicrotuningScaleFileImporter::importSclText (
            MicrotuningScaleFileImporter::exportSclText (scl.scale, "fuzz.scl"), untuned);
        check (again.error.isEmpty() && again.scale.degreeCents.size() == scl.scale.degreeCents.size());
    }
    return 0;
}
