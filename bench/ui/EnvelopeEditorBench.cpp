#include "bench/ui/PaintAgainstFill.h"
#include "ui/kit/SFZLookAndFeel.h"
#include "ui/kit/Theme.h"
#include "ui/modulation/EnvelopePanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace
{
using velmora::bench::paintAgainstFill;

// The filter section's envelope panel (560 x 200): frame, caption, the curve with all ten handles and
// the seven value boxes, as it repaints on every drag event of a handle.
void BM_EnvelopePanelPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    velmora::ui::SFZLookAndFeel lookAndFeel;
    velmora::ui::installAsDefaultLookAndFeel (&lookAndFeel);
    {
        velmora::ui::EnvelopePanel panel (brevont::ui::Theme::accentFilter);
        panel.setSize (560, 200);
        panel.setCornerLabel ("SVF");
        panel.getEnvelopeEditor().setShape ({ 0.01f, 2.0f, 0.5f, 1.0f, -5.0f, 0.5f, 2.0f, -3.0f, 0.25f, 1.0f, -5.0f });
        paintAgainstFill (state, panel);
    }
    velmora::ui::installAsDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_EnvelopePanelPaint)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
