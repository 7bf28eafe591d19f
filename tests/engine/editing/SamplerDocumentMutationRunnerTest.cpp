/*
 * Exercises an edit of an SFZ document that either takes effect as a whole or is rolled back. A
 * mutation changes the document, a rebuild callback then answers for the result, and a refusal or
 * a failed rebuild brings the old document back. The fixture supplies both callbacks and records
 * each rebuild with the document text at that moment, so the tests can check the order of steps as
 * well as the outcome.
 */
#include "engine/editing/SamplerDocumentMutationRunner.h"

#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzWriter.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
struct RebuildCall
{
    InstrumentPlaybackMode mode;
    // Compares pointers, not text: true only if the rebuild was handed the fixture's own error
    // string.
    bool errorIsCallers;
    bool reuse;
    std::shared_ptr<const PlaybackInstrument> instrument;
    juce::String documentText; // the document as the rebuild saw it
};

// Both callbacks capture this, so the fixture must stay where it is while they are in use.
struct Fixture
{
    // Parses into block 0 for control, 1 for the group header, and 2 and 3 for the regions; the
    // mutation relies on these indices.
    sfz::SfzDocument document = sfz::SfzParser()
                                    .parseText ("<control>\ndefault_path=s/\n<group>\ngroup_label=Pad\n"
                                                "<region>\nsample=a.wav\n<region>\nsample=b.wav",
                                                juce::File ("/inst/pad.sfz"))
                                    .document;
    // Its content does not matter; the tests compare the pointer to see which instrument a rebuild
    // received.
    std::shared_ptr<const PlaybackInstrument> instrument = std::make_shared<PlaybackInstrument>();
    std::vector<RebuildCall> calls;
    // A recognisable start value, so a test can tell that nothing was written.
    juce::String error = "untouched";

    juce::String text() const { return sfz::SfzWriter().writeToString (document, {}); }

    // Changes several blocks and the source file, then answers as asked.
    SamplerDocumentMutationRunner::Mutation mutation (bool accept)
    {
        // The changes are made even when the answer is false, so a refusal has something to roll
        // back.
        return [this, accept]
        {
            document.blocks[1].setOpcode ("group_label", "Lead");
            document.blocks.erase (document.blocks.begin() + 2);
            document.addBlock (sfz::SfzHeaderType::region, 9).setOpcode ("sample", "c.wav");
            // The source file is not one of the blocks, so restoring the blocks alone would be
            // noticed.
            document.sourceFile = juce::File ("/elsewhere/lead.sfz");
            return accept;
        };
    }

    // Fails the first call (writing its own text) when asked, succeeds otherwise.
    SamplerDocumentMutationRunner::Rebuild rebuild (bool failFirst)
    {
        return [this, failFirst] (InstrumentPlaybackMode mode, juce::String* errorText, bool reuse,
                                  std::shared_ptr<const PlaybackInstrument> previous)
        {
            // Recorded first, so calls.size() is already 1 during the first call. The text must be
            // captured here, as the document may be restored afterwards.
            calls.push_back ({ mode, errorText == &error, reuse, previous, text() });
            if (failFirst && calls.size() == 1)
            {
                if (errorText != nullptr)
                    *errorText = "Sample c.wav could not be loaded.";
                return false;
            }
            // Writes only into a string other than the fixture's; a restoring rebuild that was
            // given the fixture's string shows up through errorIsCallers instead.
            if (errorText != nullptr && errorText != &error)
                *errorText = "the restoring rebuild failed too";
            // After a failed first call the size is 2, so the restoring rebuild reports failure as
            // well.
            return calls.size() == 1;
        };
    }

    bool run (std::shared_ptr<const GroupPlaybackState> state, bool reuse, bool accept, bool failFirst,
              juce::String* errorText)
    {
        // The fixed message is what a refused mutation reports; a failed rebuild supplies its own
        // text.
        return SamplerDocumentMutationRunner().run (document, state, instrument, errorText, "Could not merge groups.",
                                                    reuse, mutation (accept), rebuild (failFirst));
    }
};

// Drum mode differs from the tone mode used without a state, so seeing it in the rebuild proves
// the state was read.
std::shared_ptr<const GroupPlaybackState> drumState()
{
    auto state = std::make_shared<GroupPlaybackState>();
    state->mode = InstrumentPlaybackMode::drums;
    return state;
}

TEST (SamplerDocumentMutationRunner, ASuccessfulEditKeepsTheChangedDocument)
{
    Fixture f;
    EXPECT_TRUE (f.run (drumState(), true, true, false, &f.error));

    ASSERT_EQ (f.calls.size(), 1u);
    EXPECT_EQ (f.calls[0].mode, InstrumentPlaybackMode::drums);
    EXPECT_TRUE (f.calls[0].errorIsCallers);
    EXPECT_TRUE (f.calls[0].reuse);
    EXPECT_EQ (f.calls[0].instrument, f.instrument);
    EXPECT_EQ (f.document.sourceFile, juce::File ("/elsewhere/lead.sfz"));
    EXPECT_TRUE (f.text().contains ("Lead"));
    EXPECT_EQ (f.error, "untouched");
}

TEST (SamplerDocumentMutationRunner, ARefusedEditRestoresTheDocumentExactly)
{
    Fixture f;
    const auto before = f.text();

    EXPECT_FALSE (f.run (drumState(), true, false, false, &f.error));

    // A refusal ends the run before any rebuild, so restoring the document is the whole rollback.
    EXPECT_TRUE (f.calls.empty());
    EXPECT_EQ (f.text(), before);
    EXPECT_EQ (f.document.sourceFile, juce::File ("/inst/pad.sfz"));
    EXPECT_EQ (f.error, "Could not merge groups.");
}

TEST (SamplerDocumentMutationRunner, AFailedRebuildRestoresAndRebuildsTheRestoredDocument)
{
    // The flag decides whether the first rebuild receives the current instrument or null, so both
    // values are run.
    for (const auto reuse : { true, false })
    {
        SCOPED_TRACE (reuse);
        Fixture f;
        const auto before = f.text();

        EXPECT_FALSE (f.run (nullptr, reuse, true, true, &f.error));

        EXPECT_EQ (f.text(), before);
        EXPECT_EQ (f.document.sourceFile, juce::File ("/inst/pad.sfz"));
        EXPECT_EQ (f.error, "Sample c.wav could not be loaded.") << "the restoring rebuild's error is not reported";

        ASSERT_EQ (f.calls.size(), 2u);
        for (const auto& call : f.calls)
            EXPECT_EQ (call.mode, InstrumentPlaybackMode::tone) << "no state means tone mode";

        // The first rebuild must see the edited document and the second the restored one, which
        // fixes the order: mutate, rebuild, restore, rebuild.
        EXPECT_NE (f.calls[0].documentText, before);
        EXPECT_EQ (f.calls[0].instrument, reuse ? f.instrument : nullptr);
        EXPECT_TRUE (f.calls[0].errorIsCallers);

        EXPECT_EQ (f.calls[1].documentText, before);
        EXPECT_EQ (f.calls[1].instrument, f.instrument) << "the restoring rebuild always gets the current instrument";
        EXPECT_FALSE (f.calls[1].errorIsCallers);
        EXPECT_EQ (f.calls[1].reuse, reuse);
    }
}

TEST (SamplerDocumentMutationRunner, ANullErrorPointerIsNeverWritten)
{
    // A refusal and a failed rebuild report errors in different ways, so each is run with a null
    // pointer.
    Fixture refused;
    EXPECT_FALSE (refused.run (nullptr, true, false, false, nullptr));

    Fixture failed;
    const auto before = failed.text();
    EXPECT_FALSE (failed.run (nullptr, true, true, true, nullptr));
    EXPECT_EQ (failed.text(), before);
    ASSERT_EQ (failed.calls.size(), 2u);
    // Null is passed on and not swapped for the fixture's string, which the run was never given.
    EXPECT_FALSE (failed.calls[0].errorIsCallers);
}
} // namespace
} // namespace velmora::engine
