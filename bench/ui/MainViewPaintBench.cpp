/*
 * Measures a full repaint of the main view into an image, once with the content it opens with and
 * once with its library table showing. Both benchmarks share one routine, which gives the view
 * eight groups, adds 200 library rows if asked, sizes it and passes it to paintAgainstFill. The
 * view lives in an inner scope because the look and feel has to stay installed until the view is
 * gone, and the JUCE initialiser has to outlive both.
 */
#include "bench/support/TemporaryConfiguration.h"
#include "bench/ui/PaintAgainstFill.h"
#include "ui/kit/SFZLookAndFeel.h"
#include "ui/mainview/MainView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace
{
using velmora::ui::MainView;

/** The eight groups the view shows: two regions each. */
velmora::InstrumentStructure eightGroups()
{
    velmora::InstrumentStructure structure;
    for (int i = 0; i < 8; ++i)
    {
        velmora::ToneGroupStructure group;
        group.name = group.sourceLabel = "Group " + juce::String::charToString ((juce::juce_wchar) ('A' + i));
        group.sourceIndex = i + 1;
        // Group i holds regions 2i and 2i + 1, so the fourth group, D, holds 6 and 7; the rows
        // added below carry the same numbers.
        for (std::uint32_t k = 0; k < 2; ++k)
            group.regions.push_back (velmora::RegionRef{ (std::uint32_t) (2 * i) + k });
        structure.toneGroups.push_back (group);
        for (int k = 0; k < 2; ++k)
        {
            velmora::RegionEditState row;
            row.regionIndex = row.regionBlockIndex = 2 * i + k;
            structure.regions.push_back (row);
        }
    }
    return structure;
}

/** A full repaint of the window at its design size, against a plain fill of the same image; the
    counter frameFraction is the repaint's share of the editor's 33 ms frame. */
void paintMainView (benchmark::State& state, bool library)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const velmora::bench::TemporaryConfiguration configuration;
    velmora::ui::SFZLookAndFeel lookAndFeel;
    velmora::ui::installAsDefaultLookAndFeel (&lookAndFeel);
    {
        MainView view;
        {
            auto& edit = view.getEditState();
            // Raises publishingBlocked for this block only; the setter puts the old value back
            // before the view is painted.
            const juce::ScopedValueSetter<bool> blocked (edit.publishingBlocked, true);
            edit.setImportedInstrumentStructure (eightGroups());
            edit.updateSelectedGroupName();
        }
        if (library)
        {
            // 200 rows as a finished scan leaves them; no scan is started.
            auto& table = view.getLibraryTable();
            // With this function a scan would read no folder, so the result cannot depend on the
            // files of the machine.
            table.setScanFunction ([] (const auto&, bool, const auto&) { return std::vector<velmora::ui::LibraryPatchRow>{}; });
            for (int i = 0; i < 200; ++i)
            {
                velmora::ui::LibraryPatchRow row;
                row.index = i + 1;
                row.patchName = "Patch " + juce::String (i + 1);
                row.file = juce::File ("/library/Bank/" + row.patchName + ".sfz");
                row.type = i % 3 == 0 ? "Drums" : "Tone";
                row.category = i % 4 == 0 ? "Keys" : "Strings";
                row.displayPath = "/Bank/" + row.patchName + ".sfz";
                row.orderKey = row.displayPath;
                row.sizeMb = 12.5 + i;
                row.regions = 24;
                row.samples = 24;
                table.rows.push_back (row);
            }
            table.lastScanSucceeded = true;
            // The rows were written straight into the table, so its visible rows have to be worked
            // out again before it is shown.
            table.rebuildVisibleRows();
            view.setContentView (MainView::ContentView::Library);
        }
        // The size has to be set before painting, as paintAgainstFill makes its image as large as
        // the component.
        view.setSize (1500, 1006);

        const auto image = velmora::bench::paintAgainstFill (state, view, 0.033);
        if (image.getPixelAt (2, 500) != juce::Colour (0xFF141414))
            state.SkipWithError ("the canvas was not painted");
    }
    // lookAndFeel is a local, so the default must stop pointing to it before the function returns.
    velmora::ui::installAsDefaultLookAndFeel (nullptr);
}
void BM_MainViewPaintEditor (benchmark::State& state)
{
    paintMainView (state, false);
}
BENCHMARK (BM_MainViewPaintEditor)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_MainViewPaintLibrary (benchmark::State& state)
{
    paintMainView (state, true);
}
BENCHMARK (BM_MainViewPaintLibrary)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
