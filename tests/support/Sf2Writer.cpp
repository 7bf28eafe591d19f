/*
 * Turns a SoundFont description into RIFF bytes in two steps: sf2Layout builds the data of each
 * chunk, then writeSf2 wraps the chunks in lists and a file header. Presets and instruments each
 * fill their own ZoneTables, whose running counts become the start indices in the records. Indices
 * are not checked against the tables, so a bad value in the description goes into the file
 * unchanged.
 */
#include "tests/support/Sf2Writer.h"

#include "tests/support/ByteBuilder.h"

#include <cmath>

namespace velmora::test
{
// Searches info, sdta and pdta in that order and returns the first match, or null. Adding chunks
// to that list may leave the pointer dangling.
Sf2Chunk* Sf2Layout::find (const std::string& id)
{
    for (auto* list : { &info, &sdta, &pdta })
        for (auto& chunk : *list)
            if (chunk.id == id)
                return &chunk;
    return nullptr;
}

namespace
{
// A bag stores only where its zone starts; the next bag marks where it ends. So finish must run
// once, after the last owner is written.
struct ZoneTables
{
    ByteBuilder bags, generators, modulators;
    std::uint32_t bagCount = 0, generatorCount = 0, modulatorCount = 0;

    template <typename Owner>
    void write (const Owner& owner)
    {
        for (std::size_t z = 0; z < owner.zones.size(); ++z)
        {
            // Written before the zone's own entries are counted: for zones of two and one
            // generators the bags hold 0 and 2, and finish adds 3.
            bags.u16le ((std::uint16_t) generatorCount).u16le ((std::uint16_t) modulatorCount);
            ++bagCount;
            for (const auto& g : owner.zones[z])
            {
                generators.u16le (g.id).u16le (g.amount);
                ++generatorCount;
            }
            if (z < owner.modulators.size())
                for (const auto& m : owner.modulators[z])
                {
                    modulators.u16le (m.source).u16le (m.destination).u16le ((std::uint16_t) m.amount);
                    modulators.u16le (m.amountSource).u16le (m.transform);
                    ++modulatorCount;
                }
        }
    }

    // The terminal bag, generator and modulator records.
    void finish()
    {
        bags.u16le ((std::uint16_t) generatorCount).u16le ((std::uint16_t) modulatorCount);
        generators.u16le (0).u16le (0);
        modulators.zeros (10);
    }
};

void appendChunk (ByteBuilder& out, const Sf2Chunk& chunk)
{
    out.text (chunk.id, 4).u32le ((std::uint32_t) chunk.data.size()).raw (chunk.data);
    // RIFF chunks start at even offsets, and the pad byte is not part of the size: five data bytes
    // store size 5 but take six.
    if (chunk.data.size() % 2 != 0)
        out.u8 (0);
}

void appendList (ByteBuilder& out, const char* type, const std::vector<Sf2Chunk>& chunks,
                 const std::string& id = "LIST")
{
    ByteBuilder body;
    body.text (type, 4);
    for (const auto& chunk : chunks)
        appendChunk (body, chunk);
    // A list is itself a chunk whose data starts with the four-letter type, so the type counts
    // towards its size.
    appendChunk (out, { id, body.bytes });
}
} // namespace

Sf2Layout sf2Layout (const Sf2Spec& spec)
{
    Sf2Layout layout;
    layout.info.push_back ({ "ifil", ByteBuilder().u16le (spec.versionMajor).u16le (spec.versionMinor).bytes });
    layout.info.push_back ({ "INAM", ByteBuilder().text ("Test", 6).bytes });

    ByteBuilder pool;
    for (auto value : spec.pool)
        pool.u16le ((std::uint16_t) value);
    pool.zeros (92); // the format's 46 zero frames after the last sample
    layout.sdta.push_back ({ "smpl", pool.bytes });

    ByteBuilder phdr, inst, shdr;
    ZoneTables presetTables, instrumentTables;
    for (const auto& preset : spec.presets)
    {
        phdr.text (preset.name, 20).u16le (preset.presetNumber).u16le (preset.bank);
        // Read before write adds this preset's bags, so it is the index of its first zone.
        phdr.u16le ((std::uint16_t) presetTables.bagCount).zeros (12);
        presetTables.write (preset);
    }
    // This bag index ends the last preset's zones; finish leaves bagCount alone, so it also names
    // the terminal bag.
    phdr.text ("EOP", 20).u16le (0).u16le (0).u16le ((std::uint16_t) presetTables.bagCount).zeros (12);
    presetTables.finish();

    for (const auto& instrument : spec.instruments)
    {
        inst.text (instrument.name, 20).u16le ((std::uint16_t) instrumentTables.bagCount);
        instrumentTables.write (instrument);
    }
    inst.text ("EOI", 20).u16le ((std::uint16_t) instrumentTables.bagCount);
    instrumentTables.finish();

    auto sampleRecord = [&shdr] (const Sf2Spec::Sample& s)
    {
        shdr.text (s.name, 20).u32le (s.start).u32le (s.end).u32le (s.loopStart).u32le (s.loopEnd);
        shdr.u32le (s.sampleRate).u8 (s.recordedKey).u8 ((std::uint8_t) s.pitchCorrection);
        shdr.u16le (s.sampleLink).u16le (s.sampleType);
    };
    for (const auto& sample : spec.samples)
        sampleRecord (sample);
    // Rate and type are cleared here, but recordedKey keeps its default of 60.
    Sf2Spec::Sample terminal;
    terminal.name = "EOS";
    terminal.sampleRate = 0;
    terminal.sampleType = 0;
    sampleRecord (terminal);

    layout.pdta = { { "phdr", phdr.bytes },
                    { "pbag", presetTables.bags.bytes },
                    { "pmod", presetTables.modulators.bytes },
                    { "pgen", presetTables.generators.bytes },
                    { "inst", inst.bytes },
                    { "ibag", instrumentTables.bags.bytes },
                    { "imod", instrumentTables.modulators.bytes },
                    { "igen", instrumentTables.generators.bytes },
                    { "shdr", shdr.bytes } };
    return layout;
}

std::vector<std::uint8_t> writeSf2 (const Sf2Layout& layout)
{
    ByteBuilder body;
    body.text (layout.form, 4);
    appendList (body, "INFO", layout.info);
    appendList (body, "sdta", layout.sdta);
    appendList (body, "pdta", layout.pdta, layout.pdtaListId);

    ByteBuilder file;
    // The size covers the form type and the lists, not the eight header bytes before them.
    file.text (layout.riffId, 4).u32le ((std::uint32_t) body.size()).raw (body.bytes);
    return file.bytes;
}

// Peaks at 16384: with a period of 100, frame 25 holds 16384 and frame 75 holds -16384. The period
// must not be zero.
std::vector<std::int16_t> sinePool (int numFrames, double periodFrames)
{
    std::vector<std::int16_t> pool ((std::size_t) numFrames);
    for (int i = 0; i < numFrames; ++i)
        pool[(std::size_t) i] =
            (std::int16_t) std::lround (16384.0 * std::sin (2.0 * 3.141592653589793 * i / periodFrames));
    return pool;
}
Sf2Spec wholeAndSplitSoundFont()
{
    Sf2Spec spec;
    spec.pool = sinePool (4000, 100.0);
    // The loop from 100 to 3700 spans 36 whole periods of 100 frames, so it repeats without a jump
    // in phase.
    spec.samples.push_back ({ "Tone", 0, 3800, 100, 3700, 44100, 60, 0, 0, 1 });
    spec.instruments.push_back ({ "Whole", { { Sf2Spec::gen (53, 0) } } });
    spec.instruments.push_back ({ "Split",
                                  { { Sf2Spec::range (43, 0, 59), Sf2Spec::gen (53, 0) },
                                    { Sf2Spec::range (43, 60, 127), Sf2Spec::gen (53, 0) } } });
    // The amount is the instrument's position in spec.instruments, so reordering the instruments
    // above would swap the presets' sounds.
    spec.presets.push_back ({ "Whole", 0, 0, { { Sf2Spec::gen (41, 0) } } });
    spec.presets.push_back ({ "Split", 1, 0, { { Sf2Spec::gen (41, 1) } } });
    return spec;
}
} // namespace velmora::test
