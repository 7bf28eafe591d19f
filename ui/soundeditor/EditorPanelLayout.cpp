/*
 * Fits the editor panel's children to its size, draws the three row headings and colours
 * everything by the group's state. computeGeometry turns size, scale and title font height into
 * one set of pixel positions; resized hands it to layoutRows, and paint works it out again for
 * paintRows, so the drawn lines and the placed controls agree. Row fields may be used only when
 * hasRows is true. updateVisualAccents pushes colours and enablement into the children from
 * groupEnabled and drumModeActive, so it has to run again after either changes.
 */
#include "ui/soundeditor/EditorPanel.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/GreyedAccent.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"
#include "ui/soundeditor/EditorSectionLayout.h"

#include <algorithm>

namespace velmora::ui
{
using brevont::ui::Theme;

namespace
{
// Indexed by row, top to bottom; the section array in layoutRows and the colours in paintRows keep
// the same order.
constexpr const char* rowNames[3] = { "AMP", "FILTER", "PITCH" };

// Halves away from zero, in single precision as the lengths are computed.
int nearest (float v) noexcept
{
    return roundHalfAway ((double) v);
}
} // namespace

// ---- Scale and layout ----

void EditorPanel::setUiScale (float newScale)
{
    SFZPanel::setUiScale (newScale);
    // Read back after the base call, so the children get the scale this panel actually keeps,
    // which need not equal newScale.
    const auto s = uiScale;
    for (auto* section : { ampSection.get(), filterSection.get(), pitchSection.get() })
        section->setUiScale (s);
    lfoSwitcherPanel->setUiScale (s);
    keytrackPanel->setUiScale (s);
    lfoToggles->setUiScale (s);
    keytrackToggles->setUiScale (s);
    modulationPanel->setUiScale (s);
    // The scale here is a plain field without a setter, so the button has to be told to repaint by
    // hand.
    gearButton->uiScale = s;
    gearButton->repaint();
    regionEditTable->setUiScale (s);
    fxRackPanel->setUiScale (s);
    portamentoPanel->setUiScale (s);
}

// Works from its arguments alone. With lengths at their design size, 1000 by 640 and a title font
// 20 high give a margin of 8, a title line of 24, content from y 32 with height 600, and sections
// 936 wide.
EditorPanel::Geometry EditorPanel::computeGeometry (int width, int height, float s, float titleFontHeight)
{
    const auto px = [s] (float n) { return designLength (n, s); };
    Geometry geo;
    geo.margin = px (8);
    geo.innerWidth = std::max (width - 2 * geo.margin, 0);
    geo.innerHeight = std::max (height - 2 * geo.margin, 0);
    const auto titleLine = nearest (titleFontHeight + 4.0f * s);
    // Capped at the inner height, so the content height below can reach zero but never go
    // negative.
    geo.titleHeight = std::min (titleLine, geo.innerHeight);

    // The gear centres on the full title line, also where the panel is too low for it.
    const auto g = std::max (22, nearest (28.0f * s));
    geo.gear = { width - px (8) - g, px (8) + (titleLine - g) / 2, g, g };

    geo.contentTop = geo.margin + geo.titleHeight;
    geo.contentHeight = geo.innerHeight - geo.titleHeight;

    geo.sectionWidth = geo.innerWidth - 2 * px (24);
    geo.hasRows = geo.sectionWidth > 0 && geo.contentHeight > 0;
    // The row fields are not worked out on this path; callers test hasRows before they use them.
    if (! geo.hasRows)
        return geo;

    geo.x0 = geo.margin + px (24);
    geo.gap = px (20);
    // One gap comes off before the split into three, and the division drops the remainder: a
    // content height of 600 with a gap of 20 gives rows of 193.
    geo.rowHeight = std::max (geo.contentHeight - geo.gap, 0) / 3;
    geo.y0 = geo.contentTop + geo.gap;
    geo.k8 = px (8);
    geo.k4 = px (4);
    // Two knobs and the 8 pixel space between them should fill the row, up to the design size of
    // 115. The lower limit wins over the fit: a row of 193 gives 92, while a row of 40 would give
    // 16 and is raised to 24 at scale 1, taller than the row can hold. The final 1 keeps the knob
    // from vanishing at tiny scales.
    geo.knob = std::max ({ std::min (px (115), (geo.rowHeight - geo.k8) / 2), nearest (24.0f * s), 1 });
    // Half of the height the knob pair leaves over, zero where the knobs already overfill the row.
    geo.extra = std::max ((geo.rowHeight - (geo.k8 + 2 * geo.knob)) / 2, 0);
    geo.knobX = geo.x0 + px (58);
    geo.a = px (15);
    geo.b = px (5) + geo.k8 + geo.knob;
    return geo;
}

void EditorPanel::resized()
{
    const auto geo = computeGeometry (getWidth(), getHeight(), uiScale, getTitleFont().getHeight());
    gearButton->setBounds (geo.gear);
    // Without room for rows the section controls simply keep the bounds they had.
    if (geo.hasRows)
        layoutRows (geo);

    const auto px = [this] (float n) { return designLength (n, uiScale); };
    // The table starts 20 design pixels below the content top and loses the same from its height,
    // so its bottom edge stays on the content's.
    regionEditTable->setBounds (geo.margin, geo.contentTop + px (20), geo.innerWidth,
                                std::max (geo.contentHeight - px (20), 0));
    const juce::Rectangle<int> content (geo.margin, geo.contentTop, geo.innerWidth, geo.contentHeight);
    // Both pages take the same rectangle, over the rows; placing them does not decide which one is
    // visible.
    fxRackPanel->setBounds (content);
    portamentoPanel->setBounds (content);
}

void EditorPanel::layoutRows (const Geometry& geo)
{
    const auto px = [this] (float n) { return designLength (n, uiScale); };
    const juce::Rectangle<int> area (geo.x0, geo.contentTop, geo.sectionWidth, geo.contentHeight);
    const std::array<EditorSection*, 3> sections{ ampSection.get(), filterSection.get(), pitchSection.get() };

    for (int r = 0; r < 3; ++r)
    {
        auto& section = *sections[(size_t) r];
        const auto top = geo.rowTop (r);
        // A section may lack a knob, in which case getKnob returns null and the place stays empty.
        if (auto* knob = section.getKnob (0))
            knob->setBounds (geo.knobX, top + geo.a + geo.k4, geo.knob, geo.knob);
        if (auto* knob = section.getKnob (1))
            knob->setBounds (geo.knobX, top + geo.b + geo.k4, geo.knob, geo.knob);

        layoutEnvelopeAndModKnobs (area, section.getEnvelopePanel(), section.getKnob (2), section.getSideControl(),
                                   section.getSideLabel(), section.getTopControl(), section.getMatrixPanel(),
                                   geo.knobX, top + geo.a, top + geo.b, geo.knob, geo.k4, uiScale);

        // The upward shift below is relative to the current bounds, so it relies on the call above
        // having just placed the side control and label. Run without that call, it would lift them
        // another 30 pixels at every layout.
        if (section.getType() != EditorSection::Type::filter)
        {
            // The amplitude and pitch rows have no type toggle above the side control: it sits higher.
            for (auto* c : { section.getSideControl(), section.getSideLabel() })
                if (c != nullptr)
                    c->setBounds (c->getBounds().translated (0, -px (30)));
        }
        else if (auto* toggles = section.getSlotToggles())
        {
            // The toggles sit in the filter row, the second one, below its line and heading. With
            // y0 at 52, rows of 193 and a gap of 20, ys is 295.
            const auto ys = geo.y0 + geo.rowHeight + geo.gap + geo.k4 + px (26);
            // Height left down to 8 pixels above the end of two row heights: 52 + 386 - 8 - 295 =
            // 135 in the same example, so the full height of 52 fits. Less than one pixel gives
            // empty bounds, which makes the column disappear.
            const auto room = geo.y0 + 2 * geo.rowHeight - geo.k8 - ys;
            const auto hs = std::min (std::max (room, 0), 2 * px (24) + geo.k4);
            toggles->setBounds (room < 1 ? juce::Rectangle<int>() : juce::Rectangle<int> (geo.x0 + geo.k8, ys, px (28), hs));
        }
    }
}

// ---- Painting ----

juce::Colour EditorPanel::sectionColour (juce::Colour accent) const
{
    // Greys by group state only. Keytrack colours also depend on drum mode and are chosen in
    // updateModulatorColours instead.
    return groupEnabled ? accent : brevont::ui::greyedAccent (accent);
}

void EditorPanel::paint (juce::Graphics& g)
{
    SFZPanel::paint (g);
    // The FX and portamento pages cover the area of the rows, so lines and headings are left out
    // while either shows.
    if (fxViewMode != FxViewMode::main || isPortamentoPageShown())
        return;
    const auto geo = computeGeometry (getWidth(), getHeight(), uiScale, getTitleFont().getHeight());
    if (geo.hasRows)
        paintRows (g, geo);
}

void EditorPanel::paintRows (juce::Graphics& g, const Geometry& geo)
{
    const std::array<juce::Colour, 3> colours{ sectionColour (Theme::accentAmp), sectionColour (Theme::accentFilter),
                                               sectionColour (Theme::accentPitch) };
    const auto x0 = (float) geo.x0, ws = (float) geo.sectionWidth;
    // Position of the fade's inner stops as a fraction of the width. A width of 936 gives about
    // 0.053, that is 50 pixels from each end; a width of 80 gives 0.5, where both stops meet in
    // the middle. hasRows guarantees a width above zero for the division.
    const auto f = std::min (0.5f * ws, 50.0f) / ws;
    const juce::Font labelFont (fonts::montserratFamily, 18.0f * uiScale, juce::Font::plain);

    for (int r = 0; r < 3; ++r)
    {
        const auto c = colours[(size_t) r];
        const auto y = geo.lineY (r);
        // The ends use the accent itself at alpha zero, so only the opacity changes along the line
        // and not the hue.
        juce::ColourGradient line (c.withAlpha ((juce::uint8) 0), x0, y, c.withAlpha ((juce::uint8) 0), x0 + ws, y, false);
        // withMultipliedAlpha rounds half to even: an opaque accent gets alpha 178.
        line.addColour (f, c.withMultipliedAlpha (0.7f));
        line.addColour (1.0 - f, c.withMultipliedAlpha (0.7f));
        g.setGradientFill (line);
        g.fillRect (juce::Rectangle<float> (x0, y - 0.5f, ws, 1.0f));

        g.setColour (c);
        g.setFont (labelFont);
        // Inset by 8 pixels on both sides; the width is raised to 16 before 16 is taken off, so a
        // narrow section gives zero and not a negative width.
        const juce::Rectangle<int> labelArea (geo.x0 + 8, nearest (y + (float) geo.gap), std::max (geo.sectionWidth, 16) - 16,
                                              std::max (nearest (labelFont.getHeight() + 4.0f), 0));
        g.drawText (rowNames[r], labelArea, juce::Justification::topLeft, false);
    }
}

// ---- Colours ----

void EditorPanel::updateVisualAccents()
{
    const auto enabled = groupEnabled, drum = drumModeActive;
    const auto text = enabled ? Theme::interfaceText : Theme::disabledText;
    // Keytrack text needs an enabled group outside drum mode, while the other texts follow the
    // group alone.
    const auto keytrackText = enabled && ! drum ? Theme::interfaceText : Theme::disabledText;
    const auto keytrackOn = enabled && ! drum;

    for (auto* section : { ampSection.get(), filterSection.get(), pitchSection.get() })
    {
        const auto accent = section->getType() == EditorSection::Type::filter  ? Theme::accentFilter
                            : section->getType() == EditorSection::Type::pitch ? Theme::accentPitch
                                                                               : Theme::accentAmp;
        section->setVisualState (sectionColour (accent), text);
        section->setActive (enabled);
    }

    lfoToggles->setTextColour (text);
    keytrackToggles->setTextColour (keytrackText);
    keytrackToggles->setEnabled (keytrackOn);
    // Clicks are switched off for the column and for its child buttons alike, so they pass to
    // whatever lies behind it.
    keytrackToggles->setInterceptsMouseClicks (keytrackOn, keytrackOn);
    for (int i = 0; i < LfoSwitcherPanel::numLfos; ++i)
        lfoSwitcherPanel->getLfoEditor (i).setTextColour (text);
    for (int i = 0; i < KeytrackPanel::numKeytracks; ++i)
        if (auto* editor = keytrackPanel->getEditor (i))
            editor->setTextColour (keytrackText);
    keytrackPanel->setKeytrackEnabled (keytrackOn);
    portamentoPanel->setContentActive (keytrackOn);
    updateModulatorColours();

    subtitleColour = enabled ? Theme::accentGroupText : Theme::disabledText;
    // The row lines and headings are drawn by this panel with colours worked out while painting,
    // so recolouring the children is not enough.
    repaint();
}

void EditorPanel::updateModulatorColours()
{
    // Kept ungreyed because the two loops grey by different conditions: with the group enabled in
    // drum mode, LFO 0 keeps the amplitude accent while keytrack 0 turns grey. The second loop
    // indexes this array by keytrack, so there can be no more keytracks than entries.
    const std::array<juce::Colour, 3> sectionAccents{ Theme::accentAmp, Theme::accentFilter, Theme::accentPitch };
    const std::array<juce::Colour, LfoSwitcherPanel::numLfos> lfoColours{
        sectionColour (sectionAccents[0]), sectionColour (sectionAccents[1]), sectionColour (sectionAccents[2]),
        sectionColour (Theme::accentModNeutral), sectionColour (Theme::accentModNeutral)
    };
    for (int i = 0; i < LfoSwitcherPanel::numLfos; ++i)
    {
        // The editor and its selector button get the same colour, so the pair stays recognisable.
        lfoSwitcherPanel->setLfoAccentColour (i, lfoColours[(size_t) i]);
        lfoToggles->setButtonAccentColour (i, lfoColours[(size_t) i]);
    }

    // Keytracking does not exist in drum mode: its colours go grey there too.
    const auto keytrackOn = groupEnabled && ! drumModeActive;
    for (int i = 0; i < KeytrackPanel::numKeytracks; ++i)
    {
        const auto accent = sectionAccents[(size_t) i];
        const auto colour = keytrackOn ? accent : brevont::ui::greyedAccent (accent);
        keytrackPanel->setKeytrackAccentColour (i, colour);
        keytrackToggles->setButtonAccentColour (i, colour);
    }
}
} // namespace velmora::ui
