// Feeds bytes to the Korg reader, once as a multisample and once as a sample. Traps on a failure
// without one of the reader's texts, or on a result that breaks its invariants (keys in order and in
// range, audio no longer than the file).

#include "fuzz/FuzzText.h"
#include "importers/korg/KmpReader.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

namespace
{
using velmora::fuzz::check;

bool endsWithOneOf (const juce::String& text, std::initializer_list<const char*> endings)
{
    for (const auto* ending : endings)
        if (text == juce::String ("input") + ending)
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const velmora::korg::KmpReader reader;
    const auto multisample = reader.readMultisampleBytes (data, size, "input");
    if (multisample.error.isNotEmpty())
    {
        check (endsWithOneOf (multisample.error,
                              { " contains a truncated Korg chunk.", " contains no Korg chunks.",
                                " is not a supported KMP multisample.", " has an invalid KMP region list.",
                                " does not reference importable KSF samples." }));
    }
    else
    {
        check (! multisample.regions.empty() && multisample.regions.size() <= 255);
        int previousTop = -1;
        for (const auto& region : multisample.regions)
        {
            check (region.bottomKey > previousTop && region.bottomKey <= region.topKey && region.topKey <= 127);
            check (region.rootKey >= 0 && region.rootKey <= 127 && region.panOffset >= -64 && region.panOffset <= 100);
            previousTop = region.topKey;
        }
    }

    const auto sample = reader.readSampleBytes (data, size, "input");
    if (sample.error.isNotEmpty())
    {
        check (endsWithOneOf (sample.error,
                              { " contains a truncated Korg chunk.", " contains no Korg chunks.",
                                " is not an uncompressed KSF sample.", " uses an unsupported KSF audio encoding." }));
    }
    else
    {
        check ((std::size_t) sample.audio.getNumSamples() <= size && sample.audio.getNumChannels() == 1);
        check (sample.sampleRate > 0.0 && sample.sampleStart >= 0);
        for (int i = 0; i < sample.audio.getNumSamples(); ++i)
            check (std::abs (sample.audio.getSample (0, i)) <= 1.0f);
    }
    return 0;
}
