// Writes the canonical save texts of the save benchmark's documents and of the SFZ files given, so that
// two builds can be compared byte for byte (scripts/compare-saves.sh): a change that only makes the save
// faster must leave every text as it was.
//
// Usage: velmora_save_texts <output folder> [file.sfz ...]
// Each document is saved in both layouts (tone and drums) four ways: with the benchmark's playback state
// (an entry per group or note at default settings), with the state, effects and group effects a load
// reads from the document (with and without the mode's defaults), and from the document alone.

#include "bench/engine/saving/SfzSaveInput.h"
#include "bench/sfz/TenThousandRegionSfz.h"
#include "engine/instrument/PlaybackStateReading.h"
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "sfz/document/SfzWriter.h"
#include "sfz/editing/SfzDocumentEditor.h"

#include <iostream>
#include <memory>

namespace
{
using velmora::InstrumentPlaybackMode;
using namespace velmora::engine;

bool writeSave (const juce::File& target, const velmora::sfz::SfzDocument& source, const PlaybackInstrument* instrument,
                const GroupPlaybackState* state, const velmora::fx::FxState& fx,
                const velmora::fx::GroupFxStateMap* groupFx)
{
    const velmora::sfz::SfzDocumentEditor editor;
    velmora::sfz::SfzDocument output;
    juce::String label;
    std::vector<int> indices;
    SfzSaveDocumentBuilder::buildDocument (editor, source, instrument, state, fx, output, label, indices, {}, groupFx);

    const auto text = velmora::sfz::SfzWriter().writeToString (output, label);
    if (target.replaceWithText (text, false, false, "\n"))
        return true;

    std::cerr << "cannot write " << target.getFullPathName() << "\n";
    return false;
}

bool writeSaves (const juce::File& folder, const juce::String& name, const juce::String& text, const juce::File& file)
{
    auto ok = true;
    for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
    {
        const auto prefix = name + (mode == InstrumentPlaybackMode::drums ? "-drums" : "-tone");
        const auto input = velmora::bench::makeSaveInput (text, file, mode);
        ok = writeSave (folder.getChildFile (prefix + "-bench.sfz"), input.document, &input.instrument, &input.state,
                        velmora::fx::FxState(), nullptr)
             && ok;

        const auto instrument = std::make_shared<const PlaybackInstrument> (input.instrument);
        for (const auto useModeDefaults : { true, false })
        {
            const auto load = assemblePreparedLoad (input.document, instrument, mode, useModeDefaults);
            ok = writeSave (folder.getChildFile (prefix + (useModeDefaults ? "-loaded.sfz" : "-loaded-own.sfz")),
                            load->document, load->instrument.get(), load->playbackState.get(), load->fxState,
                            &load->groupFxStates)
                 && ok;
        }

        ok = writeSave (folder.getChildFile (prefix + "-source.sfz"), input.document, nullptr, nullptr,
                        velmora::fx::FxState(), nullptr)
             && ok;
    }
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: velmora_save_texts <output folder> [file.sfz ...]\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot make " << folder.getFullPathName() << "\n";
        return 1;
    }

    auto ok = writeSaves (folder, "big10k", velmora::bench::tenThousandRegionSfz(), juce::File ("/bench/big10k.sfz"));
    for (int i = 2; i < argc; ++i)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);
        if (! file.existsAsFile())
        {
            std::cerr << "no file " << file.getFullPathName() << "\n";
            ok = false;
            continue;
        }
        ok = writeSaves (folder, file.getFileNameWithoutExtension(), file.loadFileAsString(), file) && ok;
    }
    return ok ? 0 : 1;
}
