// Parses arbitrary SFZ text and runs the group opcode writers over every block, as a save does over the
// blocks of an imported file, together with the controller index and the portamento-time route reader
// that read the same blocks. Traps on a block whose opcode index breaks, a controller index out of
// order or range, a portamento-time route outside its range, or a second write that changes what the
// block says.
#include "fuzz/FuzzText.h"
#include "sfz/settings/ModeDefaults.h"
#include "sfz/opcodes/SfzModulationOpcodeMapper.h"
#include "sfz/opcodes/SfzModulationOpcodeNames.h"
#include "sfz/document/SfzParser.h"
#include "sfz/opcodes/SfzRuntimeOpcodeWriter.h"
#include "tests/support/SfzDocumentChecks.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace
{
using namespace velmora;
using namespace velmora::sfz;

using velmora::fuzz::check;

std::map<juce::String, juce::String> opcodeValues (const SfzBlock& block)
{
    std::map<juce::String, juce::String> values;
    for (const auto& opcode : block.opcodes)
        values[opcode.name] = opcode.value;
    return values;
}

void checkIndex (const SfzBlock& block)
{
    SfzDocument document;
    document.blocks.push_back (block);
    check (velmora::test::findIndexInvariantBreak (document).isEmpty());
}

void readControllerRoutes (const SfzBlock& block)
{
    const SfzModulationControllerIndex index (block);
    check (index.count <= SfzModulationControllerIndex::numControllers);

    ModulationMatrix matrix;
    for (std::uint64_t i = 0; i < index.count; ++i)
    {
        const auto controller = index.controllers[(std::size_t) i];
        check (controller >= 0 && controller <= 130);
        check (i == 0 || index.controllers[(std::size_t) i - 1] < controller);

        const auto source = modulation_opcodes::sourceForControllerNumber (controller);
        SfzModulationOpcodeMapper::readPortamentoTimeOpcode (
            block, modulation_opcodes::portamentoTimeModulationPrefix + ("oncc" + juce::String (controller)), matrix,
            source);
    }

    for (const auto& route : matrix.routes)
        if (route.destination == ModulationDestination::portamentoTime)
            check (std::isfinite (route.depth) && std::abs (route.depth) <= 1.0);
}

// Writing must not depend on what the block held: the second write says the same as the first.
void writeTwice (SfzBlock block, const GroupRuntimeSettings& settings)
{
    SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (block, settings);
    checkIndex (block);
    // A name the block repeats keeps its earlier occurrences (only the last is replaced), so only the
    // effective values are compared.
    const auto once = opcodeValues (block);

    SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (block, settings);
    check (opcodeValues (block) == once);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;

    // Decoded as the program decodes a file's bytes; the trailing zero keeps JUCE's BOM check inside
    // the buffer.
    juce::MemoryBlock bytes (data, size);
    bytes.append ("", 1);
    const auto text = juce::String::createStringFromData (bytes.getData(), static_cast<int> (size));
    const auto parsed = SfzParser().parseText (text, juce::File ("/fuzz/input.sfz"));

    // With a CC condition of its own the writer replaces the block's primary condition each time;
    // without one it removes one condition pair per write, so a block with several would change.
    static const auto tone = []
    {
        auto settings = hardcoded_defaults::makeForMode (InstrumentPlaybackMode::tone).group;
        settings.ccTriggerController = 64;
        return settings;
    }();
    static const auto drum = []
    {
        auto settings = hardcoded_defaults::makeForMode (InstrumentPlaybackMode::drums).group;
        settings.ccTriggerController = 1;
        settings.ccTriggerLow = 100;
        settings.ccTriggerHigh = 20;
        return settings;
    }();

    for (const auto& block : parsed.document.blocks)
    {
        readControllerRoutes (block);
        writeTwice (block, tone);
        writeTwice (block, drum);
    }

    return 0;
}
