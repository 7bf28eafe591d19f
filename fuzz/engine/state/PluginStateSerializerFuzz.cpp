// Feeds bytes to the plug-in state reader as a host hands them over: the first byte picks whether they
// are taken raw or wrapped in JUCE's binary XML block first (so the fuzzer works on the document text
// rather than on the header). Traps on a record that breaks the reader's promises (a value outside its
// range or not finite, an untrimmed group name, a relative or refused file) or that does not come back
// the same after being written and read again.

#include "fuzz/FuzzFiles.h"
#include "engine/state/PluginStateSerializer.h"
#include "fuzz/FuzzText.h"
#include "fuzz/engine/state/PluginStateFuzzInput.h"
#include "fx/FxParameterTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
using velmora::fuzz::check;
using Serializer = velmora::engine::PluginStateSerializer;
namespace fx = velmora::fx;

void checkSlot (const fx::FxSlotState& slot)
{
    check (static_cast<int> (slot.type) >= 0 && static_cast<int> (slot.type) <= 7);
    check (slot.amount >= 0.0f && slot.amount <= 1.0f);

    const auto rows = fx::getParameterDefinitions (slot.type);

    for (size_t i = 0; i < slot.params.size(); ++i)
    {
        check (std::isfinite (slot.params[i]));
        if (i < rows.size())
            check (slot.params[i] >= rows[i].minimum && slot.params[i] <= rows[i].maximum);
    }
}

void checkSnapshot (const Serializer::Snapshot& s)
{
    check (std::isfinite (s.outputTrimVolumeDb));
    check (s.outputTrimPan >= -100.0 && s.outputTrimPan <= 100.0);
    check (s.sfzFile == juce::File() || juce::File::isAbsolutePath (s.sfzFile.getFullPathName()));
    check (s.refusedSfzPath.isEmpty() || s.sfzFile == juce::File());

    if (s.fxState.has_value())
        for (const auto& slot : s.fxState->slots)
            checkSlot (slot);

    for (const auto& [name, state] : s.groupFxStates)
    {
        check (name.isNotEmpty() && name == name.trim());

        for (int i = 0; i < fx::FxState::numSlots; ++i)
        {
            checkSlot (state.slots[(size_t) i]);
            if (i < 4 || i >= 8)
                check (state.slots[(size_t) i] == fx::FxSlotState{});
        }
    }
}

/** A read value as the processor stores it: a float (its limits are far inside a float's range). */
double asProcessorKeepsIt (double value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float> (std::clamp (value, -largest, largest));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // "quillon-factory://" paths make the reader ask for the settings folder: keep it out of the home folder.
    const auto home = velmora::fuzz::processScratchFolder ("velmora-state-fuzz");
    setenv ("XDG_CONFIG_HOME", home.getFullPathName().toRawUTF8(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto block = velmora::fuzz::pluginStateBlockOf (data, size);

    const auto snapshot = Serializer::readFromData (block.getData(), (int) block.getSize());

    if (! snapshot.has_value())
        return 0;

    checkSnapshot (*snapshot);

    // What was read is what a save writes back: it must read again as the same record. The processor
    // keeps the output trim as floats, so that is what it hands the writer; the XML keeps 15 digits,
    // which bring a float back but not every double, so the trim is compared as the float it was. The
    // document text is compared apart: the XML reader turns a CR written as such into LF, and drops a
    // text node made of blanks alone.
    auto expected = *snapshot;
    expected.outputTrimVolumeDb = asProcessorKeepsIt (expected.outputTrimVolumeDb);
    expected.outputTrimPan = asProcessorKeepsIt (expected.outputTrimPan);

    juce::MemoryBlock written;
    Serializer::writeToMemoryBlock (expected, written);
    auto again = Serializer::readFromData (written.getData(), (int) written.getSize());
    check (again.has_value());

    check (static_cast<float> (again->outputTrimVolumeDb) == static_cast<float> (expected.outputTrimVolumeDb));
    check (static_cast<float> (again->outputTrimPan) == static_cast<float> (expected.outputTrimPan));
    again->outputTrimVolumeDb = expected.outputTrimVolumeDb;
    again->outputTrimPan = expected.outputTrimPan;

    expected.refusedSfzPath = {};
    expected.sfzDocumentText = expected.sfzDocumentText.replace ("\r\n", "\n").replaceCharacter ('\r', '\n');
    check (again->sfzDocumentText == expected.sfzDocumentText ||
           (again->sfzDocumentText.isEmpty() && ! expected.sfzDocumentText.containsNonWhitespaceChars()));
    again->sfzDocumentText = expected.sfzDocumentText;
    check (*again == expected);
    return 0;
}
