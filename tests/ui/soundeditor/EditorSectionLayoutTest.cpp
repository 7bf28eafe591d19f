#include "ui/soundeditor/EditorSectionLayout.h"

#include "ui/kit/Theme.h"
#include "ui/soundeditor/EditorSection.h"

#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SnapshotSheet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using R = juce::Rectangle<int>;

/** Every component the row layout can place, with bounds that show whether the layout touched them. */
struct RowFixture
{
    EnvelopePanel envelope{ Theme::accentAmp };
    ModulationMatrixPanel matrix{ Theme::accentAmp, amplitudeDestinations };
    SFZKnob third;
    juce::Component side, label, top;

    RowFixture()
    {
        for (auto* c : std::initializer_list<juce::Component*>{ &envelope, &matrix, &third, &side, &label, &top })
            c->setBounds (1, 2, 3, 4);
    }

    /** Scale 1, knob column x 10, rows at 20 and row2Top, knobs of 60, no row offset. */
    void layOut (int width, int row2Top = 90, juce::Component* sideControl = nullptr, juce::Component* sideLabel = nullptr,
                 juce::Component* topControl = nullptr)
    {
        layoutEnvelopeAndModKnobs ({ 0, 0, width, 200 }, &envelope, &third, sideControl, sideLabel, topControl, &matrix,
                                   10, 20, row2Top, 60, 0, 1.0f);
    }
};

TEST (EditorSectionLayout, WorkedWidthsPlaceTheRowAsOneTable)
{
    struct Case
    {
        int width;
        R envelope, third, side, label, top, matrix;
    };
    // All components given: the side control has a caption, so it is 36 x 28 with the top control
    // over it at the same size.
    const Case cases[] = {
        { 1000, { 82, 20, 274, 110 }, { 368, 20, 60, 60 }, { 380, 102, 36, 28 }, { 380, 82, 36, 18 },
          { 380, 69, 36, 28 }, { 440, 20, 196, 110 } },
        // The matrix ends exactly at the right edge less the margin.
        { 500, { 82, 20, 130, 110 }, { 224, 20, 60, 60 }, { 236, 102, 36, 28 }, { 236, 82, 36, 18 },
          { 236, 69, 36, 28 }, { 296, 20, 196, 110 } },
        // No width left: envelope and matrix empty, the column still fits.
        { 350, {}, { 94, 20, 60, 60 }, { 106, 102, 36, 28 }, { 106, 82, 36, 18 }, { 106, 69, 36, 28 }, {} },
        // The column passes the right edge: it empties as a whole.
        { 140, {}, {}, {}, {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        RowFixture f;
        f.layOut (c.width, 90, &f.side, &f.label, &f.top);
        EXPECT_EQ (f.envelope.getBounds(), c.envelope) << c.width;
        EXPECT_EQ (f.third.getBounds(), c.third) << c.width;
        EXPECT_EQ (f.side.getBounds(), c.side) << c.width;
        EXPECT_EQ (f.label.getBounds(), c.label) << c.width;
        EXPECT_EQ (f.top.getBounds(), c.top) << c.width;
        EXPECT_EQ (f.matrix.getBounds(), c.matrix) << c.width;
    }
}

TEST (EditorSectionLayout, SideControlSizeFollowsWhatStandsWithIt)
{
    struct Case
    {
        const char* what;
        bool label, top, knob;
        R side, top_;
    };
    // At width 1000 the column starts at 368 and the envelope is 110 high.
    const Case cases[] = {
        { "caption (amp, pitch)", true, false, false, { 380, 102, 36, 28 }, { 1, 2, 3, 4 } },
        { "top control (filter)", false, true, false, { 374, 110, 48, 20 }, { 374, 85, 48, 20 } },
        { "alone", false, false, false, { 368, 86, 60, 44 }, { 1, 2, 3, 4 } },
        { "a knob", false, false, true, { 368, 90, 60, 60 }, { 1, 2, 3, 4 } },
    };
    for (const auto& c : cases)
    {
        RowFixture f;
        SFZKnob sideKnob;
        juce::Component* side = c.knob ? static_cast<juce::Component*> (&sideKnob) : &f.side;
        f.layOut (1000, 90, side, c.label ? &f.label : nullptr, c.top ? &f.top : nullptr);
        EXPECT_EQ (side->getBounds(), c.side) << c.what;
        EXPECT_EQ (f.top.getBounds(), c.top_) << c.what;
    }

    // Without a side column the matrix keeps a gap of a tenth of the knob more.
    RowFixture f;
    layoutEnvelopeAndModKnobs ({ 0, 0, 1000, 200 }, &f.envelope, nullptr, nullptr, nullptr, nullptr, &f.matrix, 10, 20,
                               90, 60, 0, 1.0f);
    EXPECT_EQ (f.envelope.getBounds(), R (82, 20, 274, 110));
    EXPECT_EQ (f.matrix.getBounds(), R (374, 20, 196, 110));
}

TEST (EditorSectionLayout, ShortRowsKeepTheirSpanAndEmptyRowsHideTheModules)
{
    struct Case
    {
        int row2Top;
        R envelope, matrix, third;
    };
    const Case cases[] = {
        // Span 15: too short for the margin, so the whole span is the envelope height.
        { -25, { 82, 20, 37, 15 }, { 203, 20, 27, 15 }, { 131, 20, 60, 60 } },
        // Span 0 and below: no envelope, no matrix; the column stays.
        { -40, {}, {}, { 94, 20, 60, 60 } },
        { -100, {}, {}, { 94, 20, 60, 60 } },
    };
    for (const auto& c : cases)
    {
        RowFixture f;
        f.layOut (1000, c.row2Top);
        EXPECT_EQ (f.envelope.getBounds(), c.envelope) << c.row2Top;
        EXPECT_EQ (f.matrix.getBounds(), c.matrix) << c.row2Top;
        EXPECT_EQ (f.third.getBounds(), c.third) << c.row2Top;
    }

    // Without an envelope panel nothing moves.
    RowFixture f;
    layoutEnvelopeAndModKnobs ({ 0, 0, 1000, 200 }, nullptr, &f.third, &f.side, nullptr, nullptr, &f.matrix, 10, 20, 90,
                               60, 0, 1.0f);
    EXPECT_EQ (f.third.getBounds(), R (1, 2, 3, 4));
    EXPECT_EQ (f.matrix.getBounds(), R (1, 2, 3, 4));
}

TEST (EditorSectionLayout, ScaledLengthsRoundHalvesAway)
{
    // Scale 1.25: gap 15, margin px(20) 25, limit 1000 - 10; the caption's side control 28 x 35.
    RowFixture f;
    layoutEnvelopeAndModKnobs ({ 0, 0, 1000, 300 }, &f.envelope, &f.third, &f.side, &f.label, nullptr, &f.matrix, 10, 20,
                               110, 80, 0, 1.25f);
    // span 170, envH 145, matW nearest (257.78) 258; used 15 + 80 + 105 + 15 + 258 = 473; envW min (517, 361).
    EXPECT_EQ (f.envelope.getBounds(), R (105, 20, 361, 145));
    EXPECT_EQ (f.third.getBounds(), R (481, 20, 80, 80));
    // width 80 - px(24) = 50, height px(28) = 35, bottom-aligned with the envelope.
    EXPECT_EQ (f.side.getBounds(), R (496, 130, 50, 35));
    // px(2) + px(18) = 3 + 23 above it (2.5 rounds up).
    EXPECT_EQ (f.label.getBounds(), R (496, 104, 50, 23));
    EXPECT_EQ (f.matrix.getBounds(), R (576, 20, 258, 145));
}

/** A sound-editor row as the editor panel lays it out: knobs 1 and 2 in a column, the rest by the row
    layout, the filter's slot toggles at the left. */
struct LaidOutSection : juce::Component
{
    static constexpr int width = 1200, knobX = 90, row1Top = 12, knob = 103, row2Top = row1Top + knob + 4;

    explicit LaidOutSection (EditorSection::Type type) : section (type)
    {
        setSize (width, row2Top + knob + 12);
        section.addTo (*this);
        section.getKnob (0)->setBounds (knobX, row1Top, knob, knob);
        section.getKnob (1)->setBounds (knobX, row2Top, knob, knob);
        if (auto* slots = section.getSlotToggles())
            slots->setBounds (32, row1Top + 60, 28, 52);
        section.setEnvelopeCornerLabel (type == EditorSection::Type::filter ? "SVF" : "");
        layoutEnvelopeAndModKnobs (getLocalBounds(), section.getEnvelopePanel(), section.getKnob (2),
                                   section.getSideControl(), section.getSideLabel(), section.getTopControl(),
                                   section.getMatrixPanel(), knobX, row1Top, row2Top, knob, 0, 1.0f);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (background)); }

    static constexpr juce::uint32 background = 0xFF101010;
    EditorSection section;
};

/** The pixel on the middle of a knob's value arc at the given angle (radians clockwise from the top),
    from the knob's ring geometry: a ring of diameter min (h - 18 - 6, w) centred in the space above
    the value row. */
juce::Point<int> arcPixel (const SFZKnob& knob, float angle)
{
    const auto w = (float) knob.getWidth(), a = (float) knob.getHeight() - 18.0f;
    const auto d = std::min (std::max (a - 6.0f, 24.0f), w);
    const auto centre = juce::Point<float> (w / 2.0f, a / 2.0f);
    const auto r = d / 2.0f;
    return (knob.getPosition().toFloat() + centre + juce::Point<float> (r * std::sin (angle), -r * std::cos (angle)))
        .roundToInt();
}

TEST (EditorSectionLayout, SnapshotsOfTheThreeLaidOutSections)
{
    struct Case
    {
        EditorSection::Type type;
        const char* name;
        juce::Colour accent;
    };
    const Case cases[] = {
        { EditorSection::Type::amp, "amp", Theme::accentAmp },
        { EditorSection::Type::filter, "filter", Theme::accentFilter },
        { EditorSection::Type::pitch, "pitch", Theme::accentPitch },
    };
    for (const auto& c : cases)
    {
        LaidOutSection row (c.type);
        auto& s = row.section;
        const auto image = snapshot (row, c.name);

        // The first knob's value arc (every first knob starts above its minimum) in the section accent.
        const auto p = arcPixel (*s.getKnob (0), -0.65f * juce::MathConstants<float>::pi);
        EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (image, p.x, p.y)), c.accent, 6))
            << c.name << " arc " << hexArgb (argbAt (image, p.x, p.y));

        // The row: envelope, column and matrix side by side, the gaps between them left dark.
        const auto env = s.getEnvelopePanel()->getBounds(), matrix = s.getMatrixPanel()->getBounds();
        const auto third = s.getKnob (2)->getBounds();
        ASSERT_FALSE (env.isEmpty()) << c.name;
        ASSERT_FALSE (matrix.isEmpty()) << c.name;
        EXPECT_LT (env.getRight(), third.getX());
        EXPECT_LT (third.getRight(), matrix.getX());
        EXPECT_LE (matrix.getRight(), LaidOutSection::width - 8);
        EXPECT_EQ (argbAt (image, env.getRight() + 6, env.getCentreY()), LaidOutSection::background) << c.name;
        EXPECT_EQ (argbAt (image, matrix.getX() - 6, matrix.getBottom() - 4), LaidOutSection::background) << c.name;
        EXPECT_NE (argbAt (image, env.getCentreX(), env.getCentreY()), LaidOutSection::background) << c.name;
        EXPECT_NE (argbAt (image, matrix.getCentreX(), matrix.getCentreY()), LaidOutSection::background) << c.name;

        // The side control sits at the bottom of the column, level with the envelope's bottom edge.
        const auto side = s.getSideControl()->getBounds();
        EXPECT_EQ (side.getBottom(), env.getBottom()) << c.name;
        EXPECT_GE (side.getY(), third.getBottom()) << c.name;
        if (auto* top = s.getTopControl())
        {
            EXPECT_LT (top->getBottom(), side.getY());
        }
        if (auto* label = s.getSideLabel())
        {
            EXPECT_LT (label->getBottom(), side.getY());
        }
    }
}

TEST (EditorSectionLayout, SnapshotsOfTheDrumModeAndBypassedLooks)
{
    // Drum mode: sustain reads "Disabled" and pitch tracking "Normal", both grey; a bypassed filter
    // says "Off" with its arcs, envelope and matrix dimmed.
    LaidOutSection amp (EditorSection::Type::amp), filter (EditorSection::Type::filter), pitch (EditorSection::Type::pitch);
    for (auto* row : { &amp, &pitch })
    {
        row->section.setModeRestricted (true);
        row->section.setVisualState (row->section.getAccentColour(), Theme::interfaceText);
    }
    const auto lit = paintSnapshot (filter);
    filter.section.setFilterBypassedVisual (true);

    SnapshotSheet sheet (1, 3, LaidOutSection::width + 10, amp.getHeight() + 10, juce::Colour (0xFF000000), 1.0f);
    sheet.add (paintSnapshot (amp), 0, 0);
    const auto bypassed = paintSnapshot (filter);
    sheet.add (bypassed, 0, 1);
    sheet.add (paintSnapshot (pitch), 0, 2);
    sheet.save ("states");

    EXPECT_EQ (amp.section.getSustainBox()->getTextWhenNothingSelected(), "Disabled");
    EXPECT_EQ (pitch.section.getPitchTrackControl()->getValueText(), "Normal");
    EXPECT_EQ (filter.section.getKnob (0)->getValueText(), "Off");

    // The cutoff arc keeps its hue but loses most of its strength.
    const auto p = arcPixel (*filter.section.getKnob (0), -0.65f * juce::MathConstants<float>::pi);
    const auto litArc = juce::Colour (argbAt (lit, p.x, p.y)), dimArc = juce::Colour (argbAt (bypassed, p.x, p.y));
    EXPECT_TRUE (nearlyEqual (litArc, Theme::accentFilter, 6)) << hexArgb (litArc.getARGB());
    EXPECT_LT (dimArc.getBlue(), litArc.getBlue() - 40) << hexArgb (dimArc.getARGB());
    EXPECT_GT (dimArc.getBlue(), dimArc.getRed()) << hexArgb (dimArc.getARGB());
}
} // namespace
} // namespace velmora::ui::test
