#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace velmora::sf2
{
/** One "phdr" record. */
struct PresetHeader
{
    juce::String name; // 20-byte Latin-1 field, cut at its first zero byte and trimmed
    std::uint16_t presetNumber = 0;
    std::uint16_t bank = 0;
    std::uint16_t firstBag = 0; // index into File::presetBags
};

/** One "pbag" or "ibag" record. */
struct Bag
{
    std::uint16_t firstGenerator = 0;
    std::uint16_t firstModulator = 0;
};

/** One "pgen" or "igen" record. amount and rawAmount hold the same 16 bits: range generators read the
    raw amount (low byte the low end, high byte the high end), all others the signed amount. */
struct GeneratorValue
{
    std::uint16_t id = 0;
    std::int16_t amount = 0;
    std::uint16_t rawAmount = 0;
};

/** One "pmod" or "imod" record: a source (controller and curve, in the format's bits) scaled by amount
    (and by a second source) onto a generator. */
struct ModulatorValue
{
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    std::int16_t amount = 0;
    std::uint16_t amountSource = 0;
    std::uint16_t transform = 0;
};

/** One "inst" record. */
struct InstrumentHeader
{
    juce::String name;
    std::uint16_t firstBag = 0; // index into File::instrumentBags
};

/** One "shdr" record. Positions are frames of the sample pool; end and loopEnd are exclusive. */
struct SampleHeader
{
    juce::String name;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    std::uint32_t sampleRate = 0;
    std::uint8_t recordedKey = 60;   // the key at which the sample sounds at its own rate
    std::int8_t pitchCorrection = 0; // cents
    std::uint16_t sampleLink = 0;    // index of the other channel of a stereo pair
    std::uint16_t sampleType = 0;    // 1 mono, 2 right, 4 left, 8 linked; 0x8000 ROM; 0x10 compressed
};

/** A SoundFont 2 file in memory: its version, the 16-bit sample pool (empty when it was not asked
    for), the seven header tables, terminal records ("EOP", "EOI", "EOS") included, and the two
    modulator tables. The indices
    inside the tables are as the file gives them; whoever follows them checks them. Plain value. */
struct File
{
    juce::String path;
    std::uint16_t versionMajor = 0; // 0.0 when the file has no "ifil" chunk
    std::uint16_t versionMinor = 0;
    std::vector<std::int16_t> sampleData;
    std::vector<PresetHeader> presetHeaders;
    std::vector<Bag> presetBags;
    std::vector<GeneratorValue> presetGenerators;
    std::vector<ModulatorValue> presetModulators; // empty when the file's table is missing or not whole
    std::vector<InstrumentHeader> instrumentHeaders;
    std::vector<Bag> instrumentBags;
    std::vector<GeneratorValue> instrumentGenerators;
    std::vector<ModulatorValue> instrumentModulators;
    std::vector<SampleHeader> sampleHeaders;
};
} // namespace velmora::sf2
