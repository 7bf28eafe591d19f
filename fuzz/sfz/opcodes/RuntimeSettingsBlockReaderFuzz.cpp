// Feeds arbitrary SFZ text through the group block reader as a load does: every group block is applied
// to neutral settings and to the tone defaults, then applied once more over the result (so the matrices
// fill up), written back with the group writer and read again. Traps on a record with a field that is
// not finite or a route depth outside -1..1: the voices read these records on the audio thread.
#include "fuzz/FuzzText.h"
#include "sfz/settings/ModeDefaults.h"
#include "sfz/opcodes/RuntimeSettingsBlockReader.h"
#include "sfz/document/SfzParser.h"
#include "sfz/opcodes/SfzRuntimeOpcodeWriter.h"
#include "tests/support/GroupRuntimeSettingsFields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
using velmora::GroupRuntimeSettings;

using velmora::fuzz::check;

void checkRecord (const GroupRuntimeSettings& s)
{
    for (const auto& field : velmora::test::settingsFields (s))
        check (std::isfinite (field.second));

    for (const auto* matrix : { &s.ampMatrix, &s.filterMatrices[0], &s.filterMatrices[1], &s.pitchMatrix })
        for (const auto& route : matrix->routes)
            check (route.depth >= -1.0 && route.depth <= 1.0);

    // The LFOs past the five, when there are any, hold finite values within their ranges.
    if (const auto* extra = velmora::ExtraLfoSets::find (s.extraLfos))
    {
        check (extra->numLfos >= 1 && extra->numLfos <= velmora::ExtraLfoSet::maxLfos);
        for (const auto& lfo : extra->lfos)
        {
            check (lfo.lfo.frequency >= 0.01f && lfo.lfo.frequency <= 20.0f);
            for (const auto value : { lfo.pitchCents, lfo.volumeDb, lfo.pan, lfo.cutoffCents[0], lfo.cutoffCents[1],
                                      lfo.resonanceDb[0], lfo.resonanceDb[1] })
                check (std::isfinite (value));
            for (const auto hz : lfo.rateSwingHz)
                check (std::abs (hz) <= 100.0f);
        }
    }
}

void readBlock (const velmora::sfz::SfzBlock& block, GroupRuntimeSettings settings)
{
    using velmora::engine::RuntimeSettingsBlockReader;

    RuntimeSettingsBlockReader::applyGroupBlockSettings (block, settings);
    checkRecord (settings);
    RuntimeSettingsBlockReader::applyGroupBlockSettings (block, settings);
    checkRecord (settings);

    // As a block of a file written for other players, whose per-section LFOs it reads too.
    auto foreign = settings;
    RuntimeSettingsBlockReader::applyGroupBlockSettings (block, foreign, true);
    checkRecord (foreign);

    velmora::sfz::SfzBlock written;
    written.type = velmora::sfz::SfzHeaderType::group;
    velmora::sfz::SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (written, settings);

    GroupRuntimeSettings reread;
    RuntimeSettingsBlockReader::applyGroupBlockSettings (written, reread);
    checkRecord (reread);

    // The point envelopes of another player's file come back from their saved form as they were.
    velmora::sfz::SfzBlock foreignWritten;
    foreignWritten.type = velmora::sfz::SfzHeaderType::group;
    velmora::sfz::SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (foreignWritten, foreign);
    GroupRuntimeSettings foreignReread;
    RuntimeSettingsBlockReader::applyGroupBlockSettings (foreignWritten, foreignReread);
    for (const auto& envelope : foreign.pointEnvelopes)
    {
        for (const auto& point : envelope.points)
            check (std::isfinite (point.timeSeconds) && std::isfinite (point.level) && std::isfinite (point.shape));
        if (! envelope.isActive())
            continue;
        const auto& back = foreignReread.pointEnvelopes;
        check (std::count (back.begin(), back.end(), envelope) == 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto text = velmora::fuzz::decodeAsFileText (data, size);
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
