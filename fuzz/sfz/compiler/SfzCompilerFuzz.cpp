// Feeds arbitrary bytes to the SFZ parser as the program reads a file's text, then compiles the document
// as every load does, as this program's own file and as another player's. Traps on a compile that reports an error, on
// warning text other than the compiler's two lines and its keyswitch line, and on a region or row whose fields leave
// their documented ranges or are not finite: those records go to the voices as they are.
#include "fuzz/FuzzText.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"
#include "sfz/opcodes/DisagreeingGroupSplitter.h"
#include "sfz/opcodes/SfzKeyOffsets.h"
#include "sfz/opcodes/SfzStandardFlexEnvelopeControllers.h"
#include "tests/support/SfzDocumentChecks.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
using namespace velmora;
using namespace velmora::sfz;

using velmora::fuzz::check;

bool within (double value, double low, double high)
{
    return std::isfinite (value) && value >= low && value <= high;
}

bool isFinite (const FlexEnvelopeSettings& e)
{
    for (const auto value : { e.delay, e.attack, e.attackShape, e.hold, e.decay1, e.decay1Shape, e.sustain1, e.decay2,
                              e.decay2Shape, e.sustain2, e.release, e.releaseShape })
        if (! std::isfinite (value))
            return false;

    return true;
}

void checkRegion (const EffectiveRegion& r)
{
    check (r.samplePath.isNotEmpty() || r.sampleFile == juce::File());
    check (r.groupId == "Group 1" || r.groupId.startsWith ("__velmora_group_"));
    check (0 <= r.keyLow && r.keyLow <= r.keyHigh && r.keyHigh <= 127);
    check (0 <= r.velocityLow && r.velocityLow <= r.velocityHigh && r.velocityHigh <= 127);
    check (0 <= r.pitchKeycenter && r.pitchKeycenter <= 127);
    check (r.pitchKeytrackCentsPerKey == -1 || (0 <= r.pitchKeytrackCentsPerKey && r.pitchKeytrackCentsPerKey <= 200));
    check (std::isfinite (r.transpose) && std::isfinite (r.tuneCents) && std::isfinite (r.volumeDb));
    // A region's pan is a trim on its group's: it reaches +-200 so that the sum can still reach either side.
    check (within (r.pan, -200.0, 200.0));
    check (r.offset >= 0);
    check (0 <= r.trigger && r.trigger <= 4);
    check (r.seqPosition >= 0 && r.seqLength >= 0);
    check (r.sequentialRoundRobin == (r.seqPosition > 0 || r.seqLength > 0));
    check (within (r.randomLow, 0.0, 1.0) && within (r.randomHigh, 0.0, 1.0));
    check (-1 <= r.ccTriggerController && r.ccTriggerController <= 127);
    check (0 <= r.ccTriggerLow && r.ccTriggerLow <= 127 && 0 <= r.ccTriggerHigh && r.ccTriggerHigh <= 127);

    const auto& xf = r.ccCrossfade;
    check (! xf.hasFadeIn || (0 <= xf.fadeInLow && xf.fadeInLow <= xf.fadeInHigh && xf.fadeInHigh <= 127));
    check (! xf.hasFadeOut || (0 <= xf.fadeOutLow && xf.fadeOutLow <= xf.fadeOutHigh && xf.fadeOutHigh <= 127));

    int previous = -1;
    for (const auto& c : r.ccConditions)
    {
        check (c.controller > previous && c.controller <= 127);
        check (0 <= c.low && c.low <= c.high && c.high <= 127);
        previous = c.controller;
    }

    check (isFinite (r.ampEnvelope) && isFinite (r.filterEnvelopes[0]) && isFinite (r.filterEnvelopes[1]));
    for (const auto& f : r.filters)
    {
        check (0 <= f.type && f.type <= 6);
        check (within (f.cutoff, 20.0, 20000.0) && within (f.resonance, 0.0, 40.0) && std::isfinite (f.depth));
    }

    check (! r.loopEnabled || (0 <= r.loopStart && r.loopStart < r.loopEnd));

    const auto& play = r.play;
    for (const auto key : { play.swLoKey, play.swHiKey, play.swLast, play.swLoLast, play.swHiLast, play.swDown, play.swUp,
                            play.swPrevious, play.swDefault })
        check (-1 <= key && key <= 127);
    for (const auto* fade : { &play.velocityCrossfade, &play.keyCrossfade })
        for (const auto bound : { fade->fadeInLow, fade->fadeInHigh, fade->fadeOutLow, fade->fadeOutHigh })
            check (0 <= bound && bound <= 127);
    check (0 <= play.notePolyphony && play.notePolyphony <= 128 && 0 <= play.polyphony && play.polyphony <= 128);
    for (const auto value : { play.offTimeSeconds, play.offShape, play.rtDecayDbPerSecond, play.delaySeconds,
                              play.delayRandomSeconds, play.ampRandomDb, play.pitchRandomCents })
        check (std::isfinite (value) && value >= -100.0);
    check (within (play.widthPercent, -100.0, 100.0) && within (play.position, -100.0, 100.0));
    check (play.offsetRandomFrames >= 0);
    for (const auto& route : play.routes)
    {
        check (0 <= route.controller && route.controller <= velmora::sfz::extended_controller::highest && route.curveIndex >= 0);
        check (std::isfinite (route.depth) && route.depth != 0.0 && within (route.smoothMs, 0.0, 100000.0));
        for (const auto point : route.curve)
            check (std::isfinite (point));
    }

    for (const auto cents : r.microtuning.cents)
        check (within (cents, -100.0, 100.0));
    for (const auto cents : r.microtuning.noteCents)
        check (std::isfinite (cents));
    check (0 <= r.microtuning.key && r.microtuning.key <= 127);
}
// One compile of the document: no error, no warning but the compiler's own lines, and every region and
// row within its documented ranges.
void checkCompiled (const SfzDocument& document)
{
    int regionBlocks = 0;
    for (const auto& block : document.blocks)
        regionBlocks += block.type == SfzHeaderType::region ? 1 : 0;

    const auto result = SfzCompiler().compile (document);
    check (result.errorMessage.isEmpty());
    check (result.sourceFile == document.sourceFile);

    auto warnings = result.warnings;
    for (const auto* line : { "Unsupported SFZ headers were ignored during import.\n",
                              "Some regions were skipped because they do not define a sample.\n" })
        warnings = warnings.replaceFirstOccurrenceOf (line, "");
    // The last line may name the keyswitches' articulations.
    if (warnings.startsWith ("Keyswitches: "))
    {
        check (warnings.endsWith (".\n") && warnings.indexOfChar ('\n') == warnings.length() - 1);
        warnings = {};
    }
    check (warnings.isEmpty());

    check (result.regions.size() == result.structure.regions.size());
    int previousBlock = -1;
    for (std::size_t i = 0; i < result.regions.size(); ++i)
    {
        const auto& region = result.regions[i];
        const auto& row = result.structure.regions[i];
        checkRegion (region);

        check (region.regionBlockIndex > previousBlock && region.regionBlockIndex < regionBlocks);
        previousBlock = region.regionBlockIndex;

        check (row.regionIndex == (int) i && row.regionBlockIndex == region.regionBlockIndex);
        check (1 <= row.velocityLow && row.velocityLow <= 127 && 1 <= row.velocityHigh && row.velocityHigh <= 127);
        check (within (row.volumeDb, -96.0, 24.0) && within (row.pan, -100.0, 100.0));
        check (within (row.tuneCents, -1200.0, 1200.0));
        check (row.offset >= 0 && row.roundRobinPosition >= 0);
        check (region.microtuning == result.structure.microtuning);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto text = velmora::fuzz::decodeAsFileText (data, size);
    const auto parsed = SfzParser().parseText (text, juce::File ("/fuzz/inst/input.sfz"));
    checkCompiled (parsed.document);

    // The same text as a file without this program's header comment loads in tone mode: its key offsets
    // are written into its keys, its groups split where their regions disagree, then compiled with the
    // mode's level.
    auto foreign = parsed.document;
    foreign.otherPlayersLevelDb = -6.0;
    SfzKeyOffsets::apply (foreign);
    SfzStandardFlexEnvelopeControllers::apply (foreign);
    check (velmora::test::findIndexInvariantBreak (foreign).isEmpty());
    juce::StringArray splits;
    DisagreeingGroupSplitter::split (foreign, false, splits);
    for (const auto& line : splits)
        check (line.startsWith ("Regions of ") && line.endsWith (" groups."));
    checkCompiled (foreign);

    return 0;
}
