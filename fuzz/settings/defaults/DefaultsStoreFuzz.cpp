// Feeds bytes to the defaults-file reader as the file delivers them: decoded as file text, parsed by the
// guarded parser, each "Mode" element and the root itself read for both modes. Traps on any non-finite
// setting, an FX parameter outside its table row's range, or an amount, send or range outside its bounds.

#include "fuzz/FuzzText.h"
#include "fx/FxParameterTables.h"
#include "settings/defaults/DefaultsStore.h"
#include "settings/store/SettingsFile.h"
#include "tests/support/GroupRuntimeSettingsFields.h"

#include <cmath>
#include <cstdint>

namespace
{
using velmora::fuzz::check;
namespace fx = velmora::fx;

void checkSettings (const velmora::GroupRuntimeSettings& s)
{
    // Covers fields that have no range check below; the name half of each pair is not used.
    for (const auto& [name, value] : velmora::test::settingsFields (s))
        check (std::isfinite (value));

    // The chain bounds both ends at once: 60 to 60 passes as a single key, while 61 to 60 traps.
    // Velocity starts at 1 because a MIDI note-on with velocity 0 means note off.
    check (s.keyLow >= 0 && s.keyLow <= s.keyHigh && s.keyHigh <= 127);
    check (s.velocityLow >= 1 && s.velocityLow <= s.velocityHigh && s.velocityHigh <= 127);
    check (s.polyphony >= 1 && s.polyphony <= 128 && s.trigger >= 0 && s.trigger <= 4);
    check (s.portamentoMs >= 0.0 && s.portamentoMs <= 500.0);

    for (const auto send : s.sends)
        check (send >= 0.0f && send <= 1.0f);

    for (const auto& filter : s.filters)
        check (filter.type >= 0 && filter.type <= 6 && filter.cutoff >= 20.0 && filter.cutoff <= 20000.0);

    // Waveform 3 is a gap inside the range: 2 and 4 pass, 3 traps.
    for (const auto& lfo : s.lfos)
        check (lfo.waveform >= 0 && lfo.waveform <= 8 && lfo.waveform != 3 && lfo.frequency >= 0.01f);

    for (const auto& envelope : { s.ampEnvelope, s.pitchEnvelope, s.filterEnvelopes[0], s.filterEnvelopes[1] })
        check (envelope.attack >= 0.0 && envelope.release >= 0.0 && envelope.sustain1 >= 0.0 &&
               envelope.sustain1 <= 1.0);
}

void checkDefaults (const velmora::hardcoded_defaults::ModeDefaults& defaults)
{
    checkSettings (defaults.global);
    checkSettings (defaults.group);

    for (const auto& slot : defaults.fx.slots)
    {
        check (slot.amount >= 0.0f && slot.amount <= 1.0f);
        const auto rows = fx::getParameterDefinitions (slot.type);

        // The slot's type decides how many parameters have a row. With three rows, parameters 0 to
        // 2 must lie in their ranges and those from 3 on must be exactly 0. Testing the index
        // first also keeps rows[i] within the table.
        for (size_t i = 0; i < slot.params.size(); ++i)
            check (i < rows.size() ? slot.params[i] >= rows[i].minimum && slot.params[i] <= rows[i].maximum
                                   : slot.params[i] == 0.0f);
    }

    for (const auto& [note, levels] : defaults.drumNoteSends)
    {
        check (note >= 0 && note <= 127);
        for (const auto level : levels)
            check (level >= 0.0f && level <= 1.0f);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto root = velmora::settings_file::parse (velmora::fuzz::decodeAsFileText (data, size), "DefaultSettings");

    if (root == nullptr)
        return 0;

    // A root with three children is read eight times: itself and each child, once per mode.
    for (const auto mode : { velmora::InstrumentPlaybackMode::tone, velmora::InstrumentPlaybackMode::drums })
    {
        // The result is dereferenced untested, so the reader must return defaults for whatever
        // element it gets, the root included.
        checkDefaults (*velmora::defaults_store::readDefaultsFromElement (*root, mode));

        // Visits direct children only and does not look at their tag names, so elements that are
        // no "Mode" reach the reader too.
        for (auto* child : root->getChildIterator())
            checkDefaults (*velmora::defaults_store::readDefaultsFromElement (*child, mode));
    }

    return 0;
}
