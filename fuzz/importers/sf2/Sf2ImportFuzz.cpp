// Feeds bytes to the SoundFont 2 import as the file commands meet it: a listing read without samples,
// then a full read and the preset builder for the first presets. Traps on a failure without one of the
// import's texts, or on a success that breaks the imported instrument's invariants (every region names
// a decoded sample and carries a sound on the scales, no more audio than twice the pool, at most one
// line of what was not imported).

#include "fuzz/FuzzText.h"
#include "importers/sf2/Sf2SampleMapImporter.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <set>

namespace
{
using Codec = velmora::sfz::SfzFlexEnvelopeOpcodeCodec;
using velmora::fuzz::check;
using velmora::sf2::Reader;
using velmora::sf2::SampleMapImporter;

const juce::StringArray readerErrors{ "File is not a SoundFont 2 RIFF/sfbk file.",
                                      "SF2 INFO version chunk is malformed.",
                                      "SF2 sample data chunk has an invalid size.",
                                      "SF2 sample data chunk could not be read.",
                                      "SF2 preset header table is malformed.",
                                      "SF2 preset bag table is malformed.",
                                      "SF2 preset generator table is malformed.",
                                      "SF2 instrument table is malformed.",
                                      "SF2 instrument bag table is malformed.",
                                      "SF2 instrument generator table is malformed.",
                                      "SF2 sample header table is malformed.",
                                      "SF2 file does not contain 16-bit sample data.",
                                      "SF2 preset tables are incomplete.",
                                      "SF2 instrument tables are incomplete.",
                                      "SF2 sample table is incomplete." };

// A file too short to hold a SoundFont, or shorter than its RIFF header states, is told with its sizes.
bool isReaderError (const juce::String& error)
{
    const auto cutShort = error.startsWith ("The SoundFont file ends after ")
                          && error.endsWith (" bytes: it is cut short. Download or copy it again.");
    const auto tooShort = error.startsWith ("The file is ")
                          && error.endsWith (" long, too short to be a SoundFont. Download or copy it again.");
    return readerErrors.contains (error) || cutShort || tooShort;
}

const juce::StringArray builderErrors{ "Selected SF2 preset is out of range.", "Selected SF2 preset is not importable.",
                                       "Selected SF2 preset does not contain importable sample regions." };

Reader::Result read (const std::uint8_t* data, size_t size, Reader::Contents contents)
{
    juce::MemoryInputStream stream (data, size, false);
    auto result = Reader().readStream (stream, "/fuzz/input.sf2", contents);
    check (result.error.isEmpty() || isReaderError (result.error));
    check (result.warnings.isEmpty() || result.warnings == "Imported SF2 has a non-2.x version tag.\n");
    check (result.file.sampleData.size() * 2 <= size);
    return result;
}

void checkImport (const SampleMapImporter::ImportResult& result, std::size_t poolLength)
{
    if (result.error.isNotEmpty())
    {
        check (builderErrors.contains (result.error) || isReaderError (result.error));
        return;
    }

    const auto& instrument = result.instrument;
    check (! instrument.samples.empty());
    const auto dropped = result.warnings.fromFirstOccurrenceOf ("Not imported from the SoundFont: ", true, false);
    check (dropped.isEmpty() || (dropped.endsWith (".\n") && dropped.indexOf ("\n") == dropped.length() - 1));
    std::set<juce::String> names;
    std::size_t decoded = 0;
    for (const auto& sample : instrument.samples)
    {
        check (names.insert (sample.fileName).second);
        check (sample.fileName.endsWith (".wav") && ! sample.fileName.containsAnyOf ("/\\:") &&
               ! sample.fileName.startsWith ("."));
        check (sample.audio.getNumChannels() == 1 || sample.audio.getNumChannels() == 2);
        decoded += (std::size_t) sample.audio.getNumSamples() * (std::size_t) sample.audio.getNumChannels();
    }
    check (decoded <= 2 * poolLength);

    std::size_t regions = 0;
    for (const auto& block : instrument.document.blocks)
    {
        if (block.type != velmora::sfz::SfzHeaderType::region)
            continue;
        check (names.count (block.getLastOpcodeValue ("sample")) == 1);
        // The sound: a level at or below unity, a pan on the scale, an amplitude envelope of stages that
        // take no negative time, levels on the unit scale, and a release that always ends the note.
        check (std::abs (block.getLastOpcodeValue ("pan").getDoubleValue()) <= 100.0);
        check (block.getLastOpcodeValue ("volume").getDoubleValue() <= 0.0);
        check (Codec::contains (block, 1));
        velmora::FlexEnvelopeSettings envelope;
        Codec::read (block, { 1, Codec::amplitude, 100.0 }, envelope, nullptr);
        for (const auto time : { envelope.delay, envelope.attack, envelope.hold, envelope.decay1, envelope.decay2 })
            check (std::isfinite (time) && time >= 0.0);
        for (const auto level : { envelope.sustain1, envelope.sustain2 })
            check (std::isfinite (level) && level >= 0.0 && level <= 1.0);
        check (std::isfinite (envelope.release) && envelope.release > 0.0);
        ++regions;
    }
    check (regions == instrument.structure.regions.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    // The listing read skips every table but the preset headers; it must fail and succeed exactly
    // where a read of all the tables does.
    const auto headers = read (data, size, Reader::Contents::presetHeaders);
    const auto tables = read (data, size, Reader::Contents::tables);
    check (headers.error == tables.error && headers.warnings == tables.warnings);
    check (headers.file.presetHeaders.size() == tables.file.presetHeaders.size());
    check (headers.file.instrumentGenerators.empty() && headers.file.sampleHeaders.empty());

    const auto listing = SampleMapImporter::listPresets (headers);
    check (listing.error.isNotEmpty() || ! listing.presets.empty());

    const auto full = read (data, size, Reader::Contents::everything);
    const auto poolLength = full.file.sampleData.size();
    int tried = 0;
    for (const auto& row : listing.presets)
    {
        if (++tried > 4)
            break;
        checkImport (SampleMapImporter::importPreset (full, row.presetIndex), poolLength);
    }
    if (listing.presets.empty())
        checkImport (SampleMapImporter::importPreset (full, 0), poolLength);
    return 0;
}
