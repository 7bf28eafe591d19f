/*
 * Works out one row from left to right in whole pixels: the envelope's left edge follows the first
 * knobs, the matrix width follows the row height, and the envelope takes what is left between
 * them. The column for the third knob and the side control then starts at the envelope's right
 * edge, so a change to the envelope width moves everything after it. The components are only given
 * bounds, and empty bounds are how a part that does not fit disappears.
 */
#include "ui/soundeditor/EditorSectionLayout.h"

#include "ui/kit/UiMath.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
/** Rounds a single-precision product, halves away from zero. */
int nearest (float v) noexcept
{
    return roundHalfAway ((double) v);
}

void setBoundsOf (juce::Component* component, juce::Rectangle<int> bounds)
{
    if (component != nullptr)
        component->setBounds (bounds);
}
} // namespace

void layoutEnvelopeAndModKnobs (juce::Rectangle<int> area, EnvelopePanel* envelopePanel, SFZKnob* thirdKnob,
                                juce::Component* sideControl, juce::Component* sideLabel, juce::Component* topControl,
                                ModulationMatrixPanel* matrixPanel, int knobX, int row1Top, int row2Top, int knobSize,
                                int rowOffset, float scale)
{
    if (envelopePanel == nullptr)
        return;
    const auto px = [scale] (float n) { return designLength (n, scale); };
    const auto knob = knobSize;

    const auto right = area.getX() + area.getWidth();
    const auto gap = px (12.0f);
    const auto span = row2Top + knob - row1Top;
    // A short row keeps its whole height rather than losing the margin and vanishing.
    auto h = std::max (span, 0) - px (20.0f);
    // If the margin leaves nothing, the full span is used; a span of zero or less still ends as
    // height 0 and hides the envelope.
    if (h < 1)
        h = span;
    const auto envH = std::max (h, 0);
    // 16:9 from the height: 180 high gives 320 wide.
    const auto matW = nearest (1.7777778f * (float) envH);
    const auto limit = right - px (8.0f);

    const auto sideColumn = thirdKnob != nullptr || sideControl != nullptr || topControl != nullptr;
    // Without a column the gap grows by half of what an 80% wide control leaves free in a knob's
    // width: for a knob of 80, (80 - 64) / 2 = 8 more.
    const auto matGap = sideColumn ? gap : (knob - knob * 80 / 100) / 2 + gap;
    const auto envX = knobX + knob + gap;
    const auto used = matrixPanel != nullptr ? (sideColumn ? gap + knob : 0) + envX + matGap + matW
                                             : envX + knob + gap;
    // A matrix width of 320 caps the envelope at 448. The cap holds even when there is no matrix
    // panel.
    const auto envW = std::min (std::max (limit - used, 0), matW * 7 / 5);
    const auto envelopeShown = h > 0 && envW > 0;
    envelopePanel->setBounds (envelopeShown ? juce::Rectangle<int> (envX, row1Top, envW, envH) : juce::Rectangle<int>());
    const auto envRight = envX + envW;

    const auto colX = envRight + gap;
    // Measured against the area's edge itself, not the limit with its margin, so the column may
    // reach further right than the matrix.
    if (colX + knob > right)
    {
        for (auto* c : { static_cast<juce::Component*> (thirdKnob), sideControl, sideLabel, topControl })
            setBoundsOf (c, {});
    }
    else
    {
        setBoundsOf (thirdKnob, { colX, row1Top + rowOffset, knob, knob });
        if (sideControl != nullptr)
        {
            int width = knob, height = nearest (0.4f * (float) envH);
            if (sideLabel != nullptr)
            {
                height = px (28.0f);
                width = std::max (1, knob - px (24.0f));
            }
            else if (topControl != nullptr)
            {
                height = std::max ({ 1, nearest (18.0f * scale), nearest (0.18f * (float) envH) });
                width = knob * 80 / 100;
            }
            // A knob as side control lines up with the second row's knob; other controls are
            // centred in the column and end at the envelope's bottom.
            if (dynamic_cast<SFZKnob*> (sideControl) != nullptr)
                sideControl->setBounds (colX, row2Top + rowOffset, knob, knob);
            else
                sideControl->setBounds (colX + (knob - width) / 2, row1Top + envH - height, width, height);

            const auto side = sideControl->getBounds();
            // The bounds are read back so that the caption follows whichever placement was chosen
            // above.
            setBoundsOf (sideLabel, { side.getX(), side.getY() - px (2.0f) - px (18.0f), side.getWidth(), px (18.0f) });
            setBoundsOf (topControl, { side.getX(), row1Top + envH - (px (5.0f) + 2 * height), width, height });
        }
    }

    if (matrixPanel != nullptr)
    {
        const auto matX = sideColumn ? colX + knob + gap : envRight + matGap;
        const auto matrixShown = envelopeShown && matW >= 1 && matX + matW <= limit;
        matrixPanel->setBounds (matrixShown ? juce::Rectangle<int> (matX, row1Top, matW, envH) : juce::Rectangle<int>());
    }
}
} // namespace velmora::ui
