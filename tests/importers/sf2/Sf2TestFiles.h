/*
 * Supplies the SF2 tests with a small valid font and with shortcuts that read or import a font
 * held in memory. A test adapts pianoSpec, turns it into bytes and passes them to readSf2Bytes, or
 * to importSf2Bytes, which reads everything first and then converts one preset.
 * CountingInputStream can be put around a stream to measure how much a reader takes from it.
 */
#pragma once

#include "importers/sf2/Sf2Reader.h"
#include "importers/sf2/Sf2SampleMapImporter.h"
#include "tests/support/Sf2Writer.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace velmora::test
{
/** A stream over another that counts the bytes read through it. */
class CountingInputStream : public juce::InputStream
{
public:
    explicit CountingInputStream (juce::InputStream& s) : source (s) {}

    // Adds up what read returns: seeking costs nothing, and bytes read twice count twice.
    std::int64_t bytesRead = 0;

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }
    int read (void* destination, int numBytes) override
    {
        const auto n = source.read (destination, numBytes);
        // A negative result is counted as 0, so a failed read cannot lower the total.
        bytesRead += juce::jmax (0, n);
        return n;
    }

private:
    // Not owned: the wrapped stream must outlive this object.
    juce::InputStream& source;
};

inline sf2::Reader::Result readSf2Bytes (const std::vector<std::uint8_t>& bytes, sf2::Reader::Contents contents)
{
    // With false the stream uses the vector's memory without copying it, so the bytes must stay
    // alive and unchanged while it is read.
    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    return sf2::Reader().readStream (stream, "/fixtures/test.sf2", contents);
}

inline sf2::Reader::Result readSf2Bytes (const std::vector<std::uint8_t>& bytes, bool loadSamples)
{
    return readSf2Bytes (bytes, loadSamples ? sf2::Reader::Contents::everything : sf2::Reader::Contents::tables);
}

inline sf2::SampleMapImporter::ImportResult importSf2Bytes (const std::vector<std::uint8_t>& bytes, int preset = 0)
{
    return sf2::SampleMapImporter::importPreset (readSf2Bytes (bytes, true), preset);
}

/** One piano preset: a 2000-frame sine of period 100 frames, one sample, one instrument zone. */
inline Sf2Spec pianoSpec()
{
    Sf2Spec spec;
    spec.pool = sinePool (4000, 100.0);
    // The loop from 100 to 1900 spans 1800 frames, 18 whole periods of 100, so it joins at the
    // same phase.
    spec.samples.push_back ({ "Piano", 0, 2000, 100, 1900, 44100, 60, 0, 0, 1 });
    // Generator 53 ties the instrument zone to sample 0, and generator 41 below ties the preset
    // zone to instrument 0. Both are indexes into the lists filled here.
    spec.instruments.push_back ({ "Piano Inst", { { Sf2Spec::gen (53, 0) } } });
    spec.presets.push_back ({ "Grand", 0, 0, { { Sf2Spec::gen (41, 0) } } });
    return spec;
}
} // namespace velmora::test
