/*
 * Generates SFZ text, compiles it once as a tone and once as a drum instrument, and checks that
 * saving from four threads at once gives the same text as saving alone. makeCase turns the text
 * into a prepared load, and saveText runs that load through the document builder and the writer.
 * Both cases and their expected texts are finished on one thread before the others start; from
 * then on the threads share the cases as const data.
 */
#include "engine/instrument/PlaybackStateReading.h"
#include "engine/instrument/SamplerInstrumentBuilder.h"
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzWriter.h"
#include "sfz/editing/SfzDocumentEditor.h"
#include "tests/support/ThreadsTogether.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace velmora::engine
{
namespace
{
// Groups with settings of their own (envelopes, filters, CC conditions, round robins), so a save goes
// through the writers' shared names and the number texts they keep per thread.
juce::String makeInstrumentText()
{
    juce::String text ("<control> default_path=samples/\n<global> volume=-3\n");
    for (int g = 0; g < 24; ++g)
    {
        // The remainders have different periods, so the settings combine differently from group to
        // group: g = 7 gives attack 0.006, release 0.1, a high-pass filter, resonance 0.5 and a
        // seq_length of 2.
        text << "<group> group_label=G" << g << " ampeg_attack=" << juce::String (0.002 * (g % 5 + 1), 3)
             << " ampeg_release=" << juce::String (0.1 * (g % 7 + 1), 2) << " ampeg_sustain=" << (40 + g)
             << " fil_type=" << (g % 2 == 0 ? "lpf_2p" : "hpf_2p") << " cutoff=" << (500 + 75 * g)
             << " resonance=" << juce::String (0.5 * (g % 3), 1) << " seq_length=" << (g % 3 + 1) << "\n";
        for (int r = 0; r < 8; ++r)
        {
            // Two regions share a velocity layer. Layer 3 starts at 97, and its upper bound of 128
            // is cut to 127, the highest MIDI velocity.
            const auto layer = r / 2;
            // seq_position wraps at the group's seq_length, so it stays between 1 and that length:
            // in group 2, r = 5 gives 5 % 3 + 1 = 3 of 3.
            text << "<region> sample=s" << g << "_" << r << ".wav key=" << (24 + g * 3 + r % 3)
                 << " lovel=" << (1 + 32 * layer) << " hivel=" << std::min (127, 32 + 32 * layer)
                 << " seq_position=" << (r % (g % 3 + 1) + 1);
            if (r % 4 == 1)
                text << " locc1=0 hicc1=63 tune=" << (r * 3 - 7);
            if (r % 4 == 3)
                text << " trigger=release pan=" << (r * 10 - 30) << " loop_mode=one_shot";
            text << "\n";
        }
    }
    return text;
}

struct SaveCase
{
    sfz::SfzDocument document;
    std::shared_ptr<PreparedSfzLoad> load;
};

SaveCase makeCase (InstrumentPlaybackMode mode)
{
    SaveCase c;
    c.document = sfz::SfzParser().parseText (makeInstrumentText(), juce::File ("/save/threads.sfz")).document;

    auto compiled = SamplerInstrumentBuilder().build (c.document, mode, {}, false);
    auto instrument = std::make_shared<PlaybackInstrument>();
    instrument->structure = compiled.structure;
    // This moves the regions out of compiled, so they must not be read from there afterwards.
    for (auto& region : compiled.regions)
        instrument->regions.push_back ({ std::move (region), nullptr });

    c.load = assemblePreparedLoad (c.document, instrument, mode, true);
    return c;
}

juce::String saveText (const SaveCase& c)
{
    const sfz::SfzDocumentEditor editor;
    sfz::SfzDocument output;
    juce::String label;
    std::vector<int> indices;
    SfzSaveDocumentBuilder::buildDocument (editor, c.load->document, c.load->instrument.get(),
                                           c.load->playbackState.get(), c.load->fxState, output, label, indices, {},
                                           &c.load->groupFxStates);
    return sfz::SfzWriter().writeToString (output, label);
}

// Saves run on several threads at once (a loader thread's save, an export, the message thread); each
// must give the text a save alone gives, in either layout.
TEST (SfzSaveDocumentBuilderThreaded, SavesOnSeveralThreadsGiveTheTextOfASaveAlone)
{
    const std::vector<SaveCase> cases = [] {
        std::vector<SaveCase> made;
        made.push_back (makeCase (InstrumentPlaybackMode::tone));
        made.push_back (makeCase (InstrumentPlaybackMode::drums));
        return made;
    }();

    std::vector<juce::String> expected;
    for (const auto& c : cases)
    {
        expected.push_back (saveText (c));
        ASSERT_TRUE (expected.back().contains ("<region>"));
    }
    // If both layouts gave the same text, a save that mixed them up would pass the comparison
    // below.
    ASSERT_NE (expected[0], expected[1]);

    constexpr int numThreads = 4;
    constexpr int savesPerThread = 3;
    // Sized before the threads start, so the outer vector stays put while each thread appends to
    // its own inner one.
    std::vector<std::vector<juce::String>> texts (numThreads);
    // Threads start on different layouts, so tone and drum saves overlap.
    test::runOnThreadsTogether (numThreads,
                                [&] (int t)
                                {
                                    for (int i = 0; i < savesPerThread * 2; ++i)
                                        texts[(std::size_t) t].push_back (saveText (cases[(std::size_t) ((i + t) % 2)]));
                                });

    // The same (i + t) % 2 picks the expected text: thread 1 saves drums, tone, drums and so on.
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole documents.
    for (int t = 0; t < numThreads; ++t)
        for (int i = 0; i < savesPerThread * 2; ++i)
            EXPECT_TRUE (texts[(std::size_t) t][(std::size_t) i] == expected[(std::size_t) ((i + t) % 2)])
                << "thread " << t << ", save " << i;
}
} // namespace
} // namespace velmora::engine
