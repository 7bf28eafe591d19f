/*
 * Places, scales and colours the children of the glide page. The page is a title above a
 * two-by-two grid of sections, and one knob size derived from the panel's height is shared by all
 * four. Sections get their bounds first, then their contents in local coordinates, and the
 * reference controls last, because they sit inside the type graph and depend on its final size. A
 * new scale passes through setUiScale, which updates the children and fonts, reapplies the active
 * look and lays out again.
 */
#include "ui/soundeditor/PortamentoPanel.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/GreyedAccent.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;
using Rect = juce::Rectangle<int>;

void setFontIfChanged (juce::Label& label, const juce::Font& font)
{
    if (label.getFont() != font)
        label.setFont (font);
}
} // namespace

void PortamentoPanel::resized()
{
    if (getWidth() < 1 || getHeight() < 1)
        return;
    const auto s = [this] (float x) { return designLength (x, uiScale); };

    auto area = getLocalBounds().reduced (s (16), s (14));
    titleLabel.setBounds (area.removeFromTop (s (26)));
    area.removeFromTop (s (12));

    // The right column and bottom row are anchored to the far edges, so a pixel lost in the
    // halving widens the gap and leaves the sections equal.
    const auto w = std::max (1, (area.getWidth() - s (20)) / 2);
    const auto h = std::max (1, (area.getHeight() - s (20)) / 2);
    typeSection.setBounds (area.getX(), area.getY(), w, h);
    modeSection.setBounds (area.getRight() - w, area.getY(), w, h);
    limitSection.setBounds (area.getX(), area.getBottom() - h, w, h);
    curveSection.setBounds (area.getRight() - w, area.getBottom() - h, w, h);

    const auto fullHeight = std::max (0, getHeight() - s (20));
    // Knob size follows the height, up to 115 design units and not below 24. At scale 1 a height
    // of 700 gives (680 / 3 - 8) / 2 = 109, a height of 800 is capped at 115, and a height of 100
    // is raised from 9 to 24.
    const auto k = std::max (1, std::max (std::min ((fullHeight / 3 - s (8)) / 2, s (115)),
                                          roundHalfAway (24.0 * uiScale)));

    // Each section: its caption on top, then the controls below a gap.
    const auto sectionBody = [&] (juce::Component& section, juce::Label& caption)
    {
        auto b = section.getLocalBounds().reduced (s (8));
        caption.setBounds (b.removeFromTop (s (24)));
        b.removeFromTop (s (8));
        return b;
    };
    // Two side-by-side buttons of at most 145 design units; never a negative width.
    const auto buttonPair = [&] (Rect row, int availableWidth, SfzHeaderCommandButton& first,
                                 SfzHeaderCommandButton& second)
    {
        const auto bw = std::max (0, std::min ((availableWidth - s (6)) / 2, s (145)));
        first.setBounds (row.removeFromLeft (bw));
        row.removeFromLeft (s (6));
        second.setBounds (row.removeFromLeft (bw));
    };

    {
        auto b = sectionBody (typeSection, typeLabel);
        // The knob-wide velocity column stands left of the graph, so the caption moves right by
        // that column and its gap to line up with the graph.
        const auto shift = s (16) + k;
        typeLabel.setBounds (typeLabel.getBounds().withLeft (typeLabel.getX() + shift));

        const auto c = std::min (b.getWidth(), k);
        auto r = b.withTrimmedLeft (c);
        r.removeFromLeft (std::min (r.getWidth(), s (16)));
        // Argument evaluation order does not matter here, since removeFromTop leaves the width
        // unchanged.
        buttonPair (r.removeFromTop (s (32)), r.getWidth(), retriggerButton, repitchButton);
        r.removeFromTop (s (12));
        typeGraph.setBounds (r);

        // The velocity column stands First, Last, Per Note from the top, whatever the ids' order.
        const auto columnTop = r.getY() + s (8);
        // The stack needs 152 design units. JUCE's removeFromTop takes no more than is left, so in
        // a lower column the last button shrinks first.
        Rect column (b.getX(), columnTop, c, std::max (0, b.getBottom() - columnTop));
        velocityLabel.setBounds (column.removeFromTop (s (24)));
        column.removeFromTop (s (16));
        velocityFirstButton.setBounds (column.removeFromTop (s (32)));
        column.removeFromTop (s (8));
        velocityLastButton.setBounds (column.removeFromTop (s (32)));
        column.removeFromTop (s (8));
        velocityNoteButton.setBounds (column.removeFromTop (s (32)));
    }

    {
        auto b = sectionBody (modeSection, modeLabel);
        buttonPair (b.removeFromTop (s (32)), b.getWidth(), fixedButton, scaledButton);
        b.removeFromTop (s (12));
        const auto m = b;
        const auto c = std::min (m.getWidth(), k);
        const auto columnX = m.getRight() - c;
        // Centres the pair of knobs and the gap between them. With a height of 300, k = 109 and a
        // gap of 12, the first starts at 150 - 115 = 35 and the second ends at 265, leaving 35
        // below.
        const auto t = m.getY() + m.getHeight() / 2 - (s (12) / 2 + k);
        timeKnob.setBounds (columnX, t, k, k);
        velocityTimeKnob.setBounds (columnX, t + k + s (12), k, k);
        auto graph = m.withTrimmedRight (c);
        graph.removeFromRight (std::min (graph.getWidth(), s (16)));
        modeGraph.setBounds (graph);
    }

    {
        auto b = sectionBody (limitSection, limitLabel);
        const auto c = std::min (b.getWidth(), k);
        // In a column narrower than the knob, c - k is negative and the knob overhangs equally on
        // both sides.
        limitKnob.setBounds (b.getX() + (c - k) / 2, b.getY() + (b.getHeight() - k) / 2, k, k);
        auto graph = b.withTrimmedLeft (c);
        graph.removeFromLeft (std::min (graph.getWidth(), s (16)));
        limitGraph.setBounds (graph);
    }

    {
        auto b = sectionBody (curveSection, curveLabel);
        const auto c = std::min (b.getWidth(), k);
        curveKnob.setBounds (b.getRight() - c + (c - k) / 2, b.getY() + (b.getHeight() - k) / 2, k, k);
        auto graph = b.withTrimmedRight (c);
        graph.removeFromRight (std::min (graph.getWidth(), s (16)));
        curveEditor.setBounds (graph);
    }

    // Has to follow typeGraph.setBounds, whose size it reads.
    layoutReferenceControls();
}

void PortamentoPanel::layoutReferenceControls()
{
    const auto s = [this] (float x) { return designLength (x, uiScale); };
    auto inner = typeGraph.getLocalBounds().reduced (s (12));
    auto row = inner.removeFromBottom (s (30));
    const auto wide = inner.getWidth() >= s (340);
    const auto lw = wide ? s (105) : 0;
    // Takes three gaps, the box and, when wide, the label from the width, then halves the rest. At
    // scale 1 a width of 340 leaves 130, so 65 per button; a width of 300 has no label in the row
    // and reaches the limit of 68.
    const auto bw = std::max (1, std::min ((inner.getWidth() - 3 * s (5) - s (90) - lw) / 2, s (68)));

    // The text starts in line with the buttons' left edge; beside them it may run to the gap before them.
    referenceLabel.setBorderSize ({ 1, s (5), 1, wide ? 0 : s (5) });
    if (wide)
        referenceLabel.setBounds (row.removeFromLeft (s (105)));
    else
    {
        // Over the buttons, in the band between the illustration's trigger row and the buttons' row.
        const auto marks = PortamentoVisualiser::triggerRowBounds (typeGraph.getWidth(), typeGraph.getHeight(), uiScale);
        const auto bandTop = std::max (inner.getY(), (int) std::ceil (marks.getBottom()));
        const auto bottom = row.getY() - s (2);
        // The label is at most 18 units high and gives way to the trigger row. If the row starts
        // at 200 and the marks end at 185.3, it runs from 186 to 198.
        const auto top = std::max (bandTop, bottom - s (18));
        referenceLabel.setBounds (inner.getX(), top, inner.getWidth(), std::max (0, bottom - top));
    }

    row.removeFromLeft (s (5));
    referenceAutoButton.setBounds (row.removeFromLeft (bw));
    row.removeFromLeft (s (5));
    referenceManualButton.setBounds (row.removeFromLeft (bw));
    row.removeFromLeft (s (5));
    referenceBox.setBounds (row.removeFromLeft (s (90)));
}

void PortamentoPanel::setUiScale (float scale)
{
    // std::clamp would let NaN through, because its comparisons with NaN are false, and the layout
    // would then work with it.
    if (std::isnan (scale))
        return;
    uiScale = std::clamp (scale, 0.5f, 2.0f);

    for (auto* knob : { &timeKnob, &velocityTimeKnob, &limitKnob, &curveKnob })
        knob->setUiScale (uiScale);
    for (auto* button : { &retriggerButton, &repitchButton, &velocityLastButton, &velocityFirstButton,
                          &velocityNoteButton, &referenceAutoButton, &referenceManualButton, &fixedButton,
                          &scaledButton })
        button->setUiScale (uiScale);
    referenceBox.setUiScale (uiScale);
    curveEditor.uiScale = uiScale;
    curveEditor.repaint();
    for (auto* graph : { &typeGraph, &modeGraph, &limitGraph })
    {
        graph->uiScale = uiScale;
        graph->repaint();
    }

    applyFonts();
    // Passes the current value again to refresh enabled flags, opacity and colours without
    // changing the mode.
    setContentActive (contentActive);
    // The size has not changed, so JUCE would not call this by itself.
    resized();
}

void PortamentoPanel::applyFonts()
{
    setFontIfChanged (titleLabel, juce::Font (fonts::montserratFamily, 18.0f * uiScale, juce::Font::plain));
    const juce::Font caption (fonts::montserratFamily, 14.0f * uiScale, juce::Font::bold);
    for (auto* label : getCaptionLabels())
        setFontIfChanged (*label, caption);
}

// The reference buttons and box are left out because they show the inactive page through opacity.
// The curve editor and graphs take their accent as a plain member, so each needs a repaint
// request.
void PortamentoPanel::applyColours()
{
    const auto accent = contentActive ? Theme::accentGroupFx : brevont::ui::greyedAccent (Theme::accentGroupFx);
    const auto text = contentActive ? Theme::interfaceText : Theme::disabledText;

    for (auto* knob : { &timeKnob, &velocityTimeKnob, &limitKnob, &curveKnob })
    {
        knob->setAccentColour (accent);
        knob->setTextColour (text);
    }
    for (auto* button : { &retriggerButton, &repitchButton, &velocityLastButton, &velocityFirstButton,
                          &velocityNoteButton, &fixedButton, &scaledButton })
    {
        button->setAccentColour (accent);
        button->setTextColour (text);
        button->setSelectedTextColour (text);
    }
    curveEditor.accentColour = accent;
    curveEditor.repaint();
    for (auto* graph : { &typeGraph, &modeGraph, &limitGraph })
    {
        graph->accentColour = accent;
        graph->repaint();
    }

    titleLabel.setColour (juce::Label::textColourId, accent);
    for (auto* label : getCaptionLabels())
        label->setColour (juce::Label::textColourId, text);
}
} // namespace velmora::ui
