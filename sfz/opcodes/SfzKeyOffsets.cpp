#include "sfz/opcodes/SfzKeyOffsets.h"

#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/SfzGroupIdentity.h"

#include <algorithm>
#include <array>
#include <optional>

namespace velmora::sfz
{
namespace
{
constexpr std::array<const char*, 12> shiftedNames{
    "key",           "lokey",         "hikey",          "pitch_keycenter", "amp_keycenter", "fil_keycenter",
    "fil2_keycenter", "pan_keycenter", "xfin_lokey",    "xfin_hikey",      "xfout_lokey",   "xfout_hikey"
};

bool isShifted (const juce::String& name)
{
    return std::any_of (shiftedNames.begin(), shiftedNames.end(), [&name] (const char* n) { return name == n; });
}

/** What one level (global, master, group or region) says of a region's keys, as the compile layers it:
    "key" sets all three where it stands. */
struct KeyLevel
{
    std::optional<int> low, high;
    bool statesCentre = false;

    void read (const SfzBlock& block)
    {
        for (const auto& opcode : block.opcodes)
        {
            const auto& name = opcode.name.text();
            const auto note = [&opcode] { return parseMidiNote (opcode.value.text()); };
            if (name == "key")
            {
                low = high = note();
                statesCentre = true;
            }
            else if (name == "lokey")
                low = note();
            else if (name == "hikey")
                high = note();
            else if (name == "pitch_keycenter")
                statesCentre = true;
        }
    }
};

void shiftKeys (SfzBlock& block, int semitones)
{
    for (auto& opcode : block.opcodes)
        if (isShifted (opcode.name.text()))
            if (const auto note = parseMidiNote (opcode.value.text()))
                opcode.value = integerText (*note + semitones);
}
} // namespace

void SfzKeyOffsets::apply (SfzDocument& document)
{
    // A later control header's offsets replace the earlier ones for what follows it, as its other
    // opcodes do.
    int octaves = 0, notes = 0;
    KeyLevel global, master, group;

    for (auto& block : document.blocks)
    {
        if (block.type == SfzHeaderType::control)
        {
            if (const auto* o = block.findLastOpcode ("octave_offset"))
                octaves = std::clamp (parseInteger (o->value.text()).value_or (0), -10, 10);
            if (const auto* n = block.findLastOpcode ("note_offset"))
                notes = std::clamp (parseInteger (n->value.text()).value_or (0), -127, 127);
            block.removeOpcodes ({ "octave_offset", "note_offset" });
            continue;
        }

        const auto semitones = 12 * octaves + notes;
        const auto isMaster = sfz_group_identity::isMasterBlock (block);

        // The levels are tracked as the compile scopes them: a global header ends the master before it,
        // a master the group before it.
        if (block.type == SfzHeaderType::global)
        {
            global = {};
            master = group = {};
            global.read (block);
        }
        else if (isMaster)
        {
            master = {};
            master.read (block);
            group = master;
        }
        else if (block.type == SfzHeaderType::group)
        {
            group = master;
            group.read (block);
        }

        if (semitones == 0)
            continue;

        if (block.type != SfzHeaderType::region)
        {
            if (block.type != SfzHeaderType::unknown || isMaster)
                shiftKeys (block, semitones);
            continue;
        }

        KeyLevel own;
        own.read (block);
        const auto low = own.low ? own.low : (group.low ? group.low : global.low);
        const auto high = own.high ? own.high : (group.high ? group.high : global.high);
        shiftKeys (block, semitones);

        // A region with no centre at any level plays key 60 unshifted, or its key when it maps one key
        // alone (which moves with it): the default centre moves with the keys too.
        const auto oneKey = low.value_or (0) == high.value_or (127);
        if (! own.statesCentre && ! group.statesCentre && ! global.statesCentre && ! oneKey)
            block.setOpcode ("pitch_keycenter", integerText (60 + semitones));
    }
}
} // namespace velmora::sfz
