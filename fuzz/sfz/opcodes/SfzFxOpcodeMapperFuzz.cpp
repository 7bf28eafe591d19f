// Parses arbitrary bytes as SFZ and reads every block's FX racks and the group racks in tone and drum
// mode, trapping on a value outside its parameter's range, a non-finite value, or a rack that does not
// survive being written and read again.
#include "fuzz/FuzzText.h"
#include "fx/FxParameterTables.h"
#include "sfz/opcodes/SfzFxOpcodeMapper.h"
#include "sfz/document/SfzParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
using namespace velmora;

using velmora::fuzz::check;

constexpr fx::RackType racks[]{ fx::RackType::send, fx::RackType::group, fx::RackType::master };

void checkSlot (const fx::FxSlotState& slot)
{
    check (std::isfinite (slot.amount) && slot.amount >= 0.0f && slot.amount <= 1.0f);

    const auto rows = fx::getParameterDefinitions (slot.type);
    for (std::size_t i = 0; i < slot.params.size(); ++i)
    {
        if (i < rows.size())
            check (slot.params[i] >= rows[i].minimum && slot.params[i] <= rows[i].maximum);
        else
            check (slot.params[i] == 0.0f);
    }
}

void checkState (const fx::FxState& state)
{
    for (const auto& slot : state.slots)
        checkSlot (slot);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;

    // Decoded as File::loadFileAsString decodes a file (through a stream with spare room).
    juce::MemoryOutputStream stream;
    stream.write (data, size);
    const auto result = sfz::SfzParser().parseText (stream.toString(), juce::File());
    const auto& document = result.document;

    InstrumentStructure drums; // one drum note per group block, its layer from that block
    drums.mode = InstrumentPlaybackMode::drums;
    int groupOrdinal = 0;

    for (const auto& block : document.blocks)
    {
        fx::FxState state;
        for (auto rack : racks)
            sfz::readRack (block, rack, state);
        checkState (state);

        // What was read is written back into a copy and must read the same again.
        auto copy = block;
        for (auto rack : racks)
            sfz::writeRack (copy, rack, state);
        fx::FxState again;
        for (auto rack : racks)
            sfz::readRack (copy, rack, again);
        for (std::size_t i = 0; i < state.slots.size(); ++i)
        {
            check (again.slots[i].type == state.slots[i].type);
            for (std::size_t p = 0; p < state.slots[i].params.size(); ++p)
                check (std::abs (again.slots[i].params[p] - state.slots[i].params[p]) <=
                       0.00005f + std::abs (state.slots[i].params[p]) * 1.0e-6f);
        }

        if (block.type == sfz::SfzHeaderType::group)
        {
            DrumLayerStructure layer;
            layer.sourceIndex = ++groupOrdinal;
            DrumNoteStructure note;
            note.note = groupOrdinal % 128;
            note.layers.push_back (layer);
            drums.drumNotes.push_back (note);
        }
    }

    InstrumentStructure tone;
    for (const auto* structure : { &tone, &drums })
        for (const auto& entry : sfz::SfzFxOpcodeMapper::readGroupFxStates (document, *structure))
            checkState (entry.second);

    return 0;
}
