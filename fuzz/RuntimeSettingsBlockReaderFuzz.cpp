// Feeds arbitrary SFZ text through the group block reader as a load does: every group block is applied
// to neutral settings and to the tone defaults, then applied once more over the result (so the matrices
// fill up), written back with the group writer and read again. Traps on a record with a field that is
// not finite or a route depth outside -1..1: the voices read these records on the audio thread.
#include "sfz/ModeDefaults.h"
#include "sfz/RuntimeSettingsBlockReader.h"
#include "sfz/SfzParser.h"
#include "sfz/SfzRuntimeOpcodeWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
using velmora::FlexEnvelopeSettings;
using velmora::GroupRuntimeSettings;
using velmora::ModulationMatrix;

void check (bool condition)
{
    if (!condition)
        std::abort();
}

void checkFinite (double value)
{
    check (std::isfinite (value));
}

void checkEnvelope (const FlexEnvelopeSettings& e)
{
    for (const auto value : { e.delay, e.attack, e.attackShape, e.hold, e.decay1, e.decay1Shape, e.sustain1, e.decay2,
                              e.decay2Shape, e.sustain2, e.release, e.releaseShape })
        checkFinite (value);
}

void checkMatrix (const ModulationMatrix& matrix)
{
    for (const auto& route : matrix.routes)
        check (std::isfinite (route.depth) && route.depth >= -1.0 && route.depth <= 1.0);
}

void checkRecord (const GroupRuntimeSettings& s)
{
    for (const auto value :
         { s.volumeDb, s.pan, s.tuneCents, s.bendUp, s.bendDown, s.portamentoMs, s.portamentoReferenceMs,
           static_cast<double> (s.portamentoCurve), s.portamentoVelocityTimeDepth, s.pitchEnvelopeDepthCents,
           static_cast<double> (s.ccCrossfade.percent) })
        checkFinite (value);

    for (const auto send : s.sends)
        checkFinite (send);

    for (const auto& lfo : s.lfos)
        for (const auto value : { lfo.frequency, lfo.delay, lfo.attack })
            checkFinite (value);

    for (const auto& filter : s.filters)
        for (const auto value : { filter.cutoff, filter.resonance, filter.depth })
            checkFinite (value);

    checkEnvelope (s.ampEnvelope);
    checkEnvelope (s.pitchEnvelope);
    for (const auto& envelope : s.filterEnvelopes)
        checkEnvelope (envelope);

    checkMatrix (s.ampMatrix);
    checkMatrix (s.pitchMatrix);
    for (const auto& matrix : s.filterMatrices)
        checkMatrix (matrix);
}

void readBlock (const velmora::sfz::SfzBlock& block, GroupRuntimeSettings settings)
{
    using velmora::engine::RuntimeSettingsBlockReader;

    RuntimeSettingsBlockReader::applyGroupBlockSettings (block, settings);
    checkRecord (settings);
    RuntimeSettingsBlockReader::applyGroupBlockSettings (block, settings);
    checkRecord (settings);

    velmora::sfz::SfzBlock written;
    written.type = velmora::sfz::SfzHeaderType::group;
    velmora::sfz::SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (written, settings);

    GroupRuntimeSettings reread;
    RuntimeSettingsBlockReader::applyGroupBlockSettings (written, reread);
    checkRecord (reread);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;

    // The decoding File::loadFileAsString uses, with the spare byte the program's buffers always have.
    juce::MemoryBlock bytes (data, size);
    bytes.append ("", 1);
    const auto text = juce::String::createStringFromData (bytes.getData(), static_cast<int> (size));
    const auto parsed = velmora::sfz::SfzParser().parseText (text, {});

    static const auto toneDefaults =
        velmora::hardcoded_defaults::makeForMode (velmora::InstrumentPlaybackMode::tone).group;

    for (const auto& block : parsed.document.blocks)
    {
        if (block.type != velmora::sfz::SfzHeaderType::group)
            continue;

        readBlock (block, GroupRuntimeSettings());
        readBlock (block, toneDefaults);
    }

    return 0;
}
