#include "bench/ui/PaintAgainstFill.h"
#include "ui/kit/SFZLookAndFeel.h"
#include "ui/kit/SFZPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace
{
struct BenchPanel : velmora::ui::SFZPanel
{
    BenchPanel()
    {
        title = "Sound editor";
        subtitle = "Group 1";
        useGradient = true;
    }
};

// A titled panel 400 x 300 with its gradient, title and subtitle painted into an image, as the editor
// repaints it, reported against filling the same image with one colour in the same iterations.
void BM_SFZPanelPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    velmora::ui::SFZLookAndFeel lookAndFeel;
    velmora::ui::installAsDefaultLookAndFeel (&lookAndFeel);

    {
        BenchPanel panel;
        panel.setSize (400, 300);
        const auto image = velmora::bench::paintAgainstFill (state, panel);
        if (image.getPixelAt (200, 290) != juce::Colour (0xFF161616))
            state.SkipWithError ("the panel did not paint its gradient");
    }

    velmora::ui::installAsDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_SFZPanelPaint)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
