/*
 * Checks the small steps that SfzSaveDocumentBuilder applies in place to an SfzDocument: limiting
 * loop ends, making sample paths absolute, labelling the instrument and writing numbers that may
 * be neutral. Each test builds a short document by hand, calls one static method and reads the
 * opcodes back. Where an instrument takes part, a list of indices links the document's region
 * blocks, counted without the other headers, to the instrument's regions.
 */
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "tests/support/CanonicalSaveFixtures.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using Builder = SfzSaveDocumentBuilder;
using sfz::SfzHeaderType;

// Only the file and the frame count are set here. The buffer's contents stay undefined, so a test
// must not depend on the sample values.
std::shared_ptr<const SampleData> audioOf (const juce::File& file, int frames)
{
    return std::make_shared<SampleData> (file, juce::AudioBuffer<float> (1, frames), 44100.0);
}

TEST (SfzSaveDocumentPluginState, LoopEndsClampedToTheLoadedSample)
{
    // loop_end names the last frame played, so 1000 frames allow 0 to 999: 1000 becomes 999 and -5
    // becomes 0. Text that is no number stays, and without loaded audio there is no length to
    // limit against, so 1000 stays too.
    const struct
    {
        const char* loopEnd;
        bool withAudio;
        const char* expected;
    } cases[] = {
        { "1000", true, "999" }, { "-5", true, "0" },       { "500", true, "500" },
        { "x", true, "x" },      { "1000", false, "1000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.loopEnd) + (c.withAudio ? " with audio" : " without"));
        auto instrument = test::makeSaveInstrument (1, InstrumentPlaybackMode::tone);
        if (c.withAudio)
            instrument.regions[0].sampleData = audioOf (juce::File ("/s/a.wav"), 1000);

        sfz::SfzDocument document;
        document.addBlock (SfzHeaderType::region, 1).setOpcode ("loop_end", c.loopEnd);
        Builder::clampLoopEndsToInclusiveSampleRange (document, instrument, { 0 });
        EXPECT_EQ (document.blocks[0].getLastOpcodeValue ("loop_end"), c.expected);
    }
}

TEST (SfzSaveDocumentPluginState, SamplesByAbsolutePathAndNoDefaultPath)
{
    auto instrument = test::makeSaveInstrument (3, InstrumentPlaybackMode::tone);
    // Region 0 gets a loaded file and a different compiled one, which shows that the loaded path
    // wins. Region 1 has just the compiled path.
    instrument.regions[0].sampleData = audioOf (juce::File ("/loaded/a.wav"), 10);
    instrument.regions[0].region.sampleFile = juce::File ("/compiled/a.wav");
    instrument.regions[1].region.sampleFile = juce::File ("/compiled/b.wav");

    sfz::SfzDocument document;
    document.addBlock (SfzHeaderType::control, 1).setOpcode ("default_path", "samples/");
    auto& kept = document.addBlock (SfzHeaderType::control, 2);
    kept.setOpcode ("default_path", "x/");
    kept.setOpcode ("note_offset", "12");
    document.addBlock (SfzHeaderType::control, 3);
    for (const auto* text : { "a.wav", "b.wav", "c.wav", "d.wav" })
        document.addBlock (SfzHeaderType::region, 4).setOpcode ("sample", text);

    // Region blocks 0..3 map to regions 0, 1, 2 and one past the end.
    Builder::prepareDocumentForPluginState (sfz::SfzDocumentEditor(), document, &instrument, { 0, 1, 2, 3 });
    // Three control and four region blocks went in. The first control is dropped once its
    // default_path is gone, and the third, empty from the start, goes as well, which leaves 1 + 4
    // = 5.
    ASSERT_EQ (document.blocks.size(), 5u);
    EXPECT_EQ (document.blocks[0].getLastOpcodeValue ("note_offset"), "12");
    EXPECT_FALSE (document.blocks[0].hasOpcode ("default_path"));
    EXPECT_EQ (document.blocks[1].getLastOpcodeValue ("sample"), "/loaded/a.wav");
    EXPECT_EQ (document.blocks[2].getLastOpcodeValue ("sample"), "/compiled/b.wav");
    EXPECT_EQ (document.blocks[3].getLastOpcodeValue ("sample"), "c.wav") << "no path: the text stays";
    EXPECT_EQ (document.blocks[4].getLastOpcodeValue ("sample"), "d.wav");

    // With no instrument there are no paths to put in, yet default_path still goes and the sample
    // text stays as it was.
    sfz::SfzDocument withoutInstrument;
    withoutInstrument.addBlock (SfzHeaderType::control, 1).setOpcode ("default_path", "samples/");
    withoutInstrument.addBlock (SfzHeaderType::region, 2).setOpcode ("sample", "a.wav");
    Builder::prepareDocumentForPluginState (sfz::SfzDocumentEditor(), withoutInstrument, nullptr, { 0 });
    ASSERT_EQ (withoutInstrument.blocks.size(), 1u);
    EXPECT_EQ (withoutInstrument.blocks[0].getLastOpcodeValue ("sample"), "a.wav");
}

TEST (SfzSaveDocumentPluginState, GlobalLabelAndOptionalNumbers)
{
    sfz::SfzDocument document;
    document.addBlock (SfzHeaderType::region, 1);
    // The label is the file name without its extension, trimmed. The document has no global header
    // yet, so one is put in front of the region.
    Builder::writeInstrumentGlobalLabel (document, juce::File ("/k/ Grand Piano .sfz"));
    ASSERT_EQ (document.blocks.size(), 2u);
    EXPECT_EQ (document.blocks[0].type, SfzHeaderType::global);
    EXPECT_EQ (document.blocks[0].getLastOpcodeValue ("global_label"), "Grand Piano");

    Builder::writeInstrumentGlobalLabel (document, juce::File ("/k/Other.sfz"));
    EXPECT_EQ (document.blocks.size(), 2u) << "the first global takes it";
    EXPECT_EQ (document.blocks[0].getLastOpcodeValue ("global_label"), "Other");

    // A name of blanks trims to nothing, and then no global header is created for it.
    sfz::SfzDocument blank;
    Builder::writeInstrumentGlobalLabel (blank, juce::File ("/k/   .sfz"));
    EXPECT_TRUE (blank.blocks.empty());

    // 0.00005 counts as neutral and leaves the opcode already in the block alone, so it neither
    // writes nor erases. Other values are rounded to three decimals without trailing zeros.
    const struct
    {
        double value;
        const char* expected;
    } numbers[] = { { 0.00005, "kept" }, { -1.25, "-1.25" }, { 2.0, "2" }, { 0.12345, "0.123" } };
    for (const auto& n : numbers)
    {
        sfz::SfzBlock block;
        block.setOpcode ("tune", "kept");
        Builder::writeOptionalDouble (block, "tune", n.value);
        EXPECT_EQ (block.getLastOpcodeValue ("tune"), n.expected) << n.value;
    }
}
} // namespace
} // namespace velmora::engine
