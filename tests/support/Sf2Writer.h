#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test
{
/** A SoundFont 2 file described field by field, for the importer tests. sf2Layout turns it into its
    chunks (terminal records, bags and generator tables made for you), which a test may edit before
    writeSf2 serialises them, so a malformed file is one edited field or chunk. */
struct Sf2Spec
{
    struct Generator
    {
        std::uint16_t id = 0;
        std::uint16_t amount = 0; // the raw 16 bits; see range() for key and velocity ranges
    };

    using Zone = std::vector<Generator>;

    struct Modulator
    {
        std::uint16_t source = 0, destination = 0;
        std::int16_t amount = 0;
        std::uint16_t amountSource = 0, transform = 0;
    };

    /** The velocity-to-attenuation modulator of the format's defaults, with another amount. */
    static Modulator velocityAttenuation (int centibels) { return { 0x0502, 48, (std::int16_t) centibels, 0, 0 }; }

    struct Preset
    {
        std::string name = "Preset";
        std::uint16_t presetNumber = 0;
        std::uint16_t bank = 0;
        std::vector<Zone> zones;
        std::vector<std::vector<Modulator>> modulators; // by zone; zones past its end have none
    };

    struct Instrument
    {
        std::string name = "Instrument";
        std::vector<Zone> zones;
        std::vector<std::vector<Modulator>> modulators; // by zone; zones past its end have none
    };

    struct Sample
    {
        std::string name = "Sample";
        std::uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
        std::uint32_t sampleRate = 44100;
        std::uint8_t recordedKey = 60;
        std::int8_t pitchCorrection = 0;
        std::uint16_t sampleLink = 0;
        std::uint16_t sampleType = 1;
    };

    std::uint16_t versionMajor = 2, versionMinor = 1;
    std::vector<std::int16_t> pool; // the "smpl" data
    std::vector<Preset> presets;
    std::vector<Instrument> instruments;
    std::vector<Sample> samples;

    static Generator gen (std::uint16_t id, int amount) { return { id, (std::uint16_t) amount }; }
    static Generator range (std::uint16_t id, int low, int high)
    {
        return { id, (std::uint16_t) ((low & 0xff) | ((high & 0xff) << 8)) };
    }
};

struct Sf2Chunk
{
    std::string id;
    std::vector<std::uint8_t> data;
};

/** The chunks of a file; odd chunks get their pad byte when written. */
struct Sf2Layout
{
    std::string riffId = "RIFF";
    std::string form = "sfbk";
    std::string pdtaListId = "LIST";
    std::vector<Sf2Chunk> info; // "ifil" first
    std::vector<Sf2Chunk> sdta; // "smpl"
    std::vector<Sf2Chunk> pdta; // phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr

    Sf2Chunk* find (const std::string& id);
};

Sf2Layout sf2Layout (const Sf2Spec& spec);
std::vector<std::uint8_t> writeSf2 (const Sf2Layout& layout);
inline std::vector<std::uint8_t> writeSf2 (const Sf2Spec& spec)
{
    return writeSf2 (sf2Layout (spec));
}

/** Two presets over one looped sine sample: "Whole" (bank 0, preset 0, one zone over the keyboard) and
    "Split" (bank 0, preset 1, two zones split at middle C). */
Sf2Spec wholeAndSplitSoundFont();

/** A pool of numFrames frames of a sine at the given period (in frames), at half scale. */
std::vector<std::int16_t> sinePool (int numFrames, double periodFrames);
} // namespace velmora::test
