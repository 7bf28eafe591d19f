/*
 * Checks where EditorPanel and its modulation panel put their children, how a UI scale reaches
 * them and which accent colours follow from the group's state, without painting anything. The
 * panel tests share a fixture whose panel starts at 1000 x 700, with the modulation panel as its
 * sibling in one parent. The geometry computed from plain numbers is checked next to the bounds
 * the live components hold after a layout. A size change lays out by itself, while a new scale
 * needs resized() after it. The gear's colours come from a static function and need no fixture.
 */
#include "tests/ui/soundeditor/EditorPanelFixture.h"

#include "ui/kit/GreyedAccent.h"
#include "ui/kit/Theme.h"

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using juce::Rectangle;
} // namespace

TEST_F (EditorPanelFixture, AThousandBySevenHundredPanelAtScaleOne)
{
    // The margins and the title leave 700 - 30 - 8 = 662 of content. The first row starts 20 below
    // the content top, so row 1 is at 30 + 20 + 214 = 264, and 20 + 3 * 214 fills the 662 exactly.
    // The live bounds below match these numbers only while the panel's title font is 18 high too,
    // hence the ASSERT before them.
    const auto geo = EditorPanel::computeGeometry (1000, 700, 1.0f, 18.0f);
    EXPECT_EQ (geo.margin, 8);
    EXPECT_EQ (geo.titleHeight, 22);
    EXPECT_EQ (geo.contentTop, 30);
    EXPECT_EQ (geo.contentHeight, 662);
    EXPECT_EQ (geo.rowHeight, 214);
    EXPECT_EQ (geo.knob, 103);
    EXPECT_EQ (geo.extra, 0);
    EXPECT_EQ (geo.rowTop (1), 264);
    EXPECT_FLOAT_EQ (geo.lineY (1), 264.5f);
    // lround takes halves away from zero: 264.5 + 20 = 284.5 gives 285.
    EXPECT_EQ (std::lround (geo.lineY (1) + (float) geo.gap), 285) << "the FILTER caption's top";

    // The panel itself, with the title font it draws with.
    ASSERT_FLOAT_EQ (panel.getTitleFont().getHeight(), 18.0f);
    // The gear ends at the right margin (964 + 28 = 992) and is centred on the title row: 5 + 14 =
    // 8 + 22 / 2.
    EXPECT_EQ (panel.getGearButton().getBounds(), Rectangle<int> (964, 5, 28, 28));
    EXPECT_EQ (amp().getKnob (0)->getBounds(), Rectangle<int> (90, 69, 103, 103));
    // The stacked knobs overlap by two pixels: the first ends at 69 + 103 = 172.
    EXPECT_EQ (amp().getKnob (1)->getBounds(), Rectangle<int> (90, 170, 103, 103));
    EXPECT_EQ (filter().getKnob (0)->getBounds(), Rectangle<int> (90, 264 + 19, 103, 103));
    EXPECT_EQ (filter().getSlotToggles()->getBounds(), Rectangle<int> (40, 264 + 20 + 4 + 26, 28, 52));
    // The table starts at the first row's top, the two other pages 20 higher at the content top;
    // all three end at 692, one margin above the bottom.
    EXPECT_EQ (panel.getRegionEditTable().getBounds(), Rectangle<int> (8, 50, 984, 642));
    EXPECT_EQ (panel.getFxRackPanel().getBounds(), Rectangle<int> (8, 30, 984, 662));
    EXPECT_EQ (panel.getPortamentoPanel().getBounds(), Rectangle<int> (8, 30, 984, 662));

    // The side controls of the amplitude and pitch rows sit 30 higher than the row layout puts them.
    const auto sideOf = [] (EditorSection& s) { return s.getSideControl()->getBounds(); };
    const auto ampSide = sideOf (amp()), pitchSide = sideOf (pitch());
    // The distance stays two whole rows only if both controls are lifted equally; lifting just one
    // by 30 would give 398 or 458.
    EXPECT_EQ (pitchSide.getY() - ampSide.getY(), 2 * 214);
    EXPECT_EQ (amp().getSideLabel()->getBottom() <= ampSide.getY(), true);
}

TEST_F (EditorPanelFixture, ScaleIsLimitedAndReachesEveryChild)
{
    // 28 * 0.5 would be 14, so the lower limit decides the gear's size here.
    panel.setUiScale (0.5f);
    panel.resized();
    EXPECT_EQ (panel.getGearButton().getWidth(), 22) << "the gear never gets smaller than 22";
    EXPECT_EQ (panel.getGearButton().getHeight(), 22);

    // No resized() follows, so the checks below show that setUiScale itself hands the limited
    // value on, also to the modulation panel, which is not a child component of this panel.
    panel.setUiScale (3.0f);
    EXPECT_FLOAT_EQ (panel.getUiScale(), 2.0f);
    EXPECT_FLOAT_EQ (panel.getModulationPanel().getUiScale(), 2.0f);
    EXPECT_FLOAT_EQ (panel.getLfoSwitcherPanel().getUiScale(), 2.0f);
    EXPECT_FLOAT_EQ (panel.getKeytrackPanel().getUiScale(), 2.0f);
    EXPECT_FLOAT_EQ (panel.getLfoToggles().getUiScale(), 2.0f);
    EXPECT_FLOAT_EQ (panel.getKeytrackToggles().getButton (2).getUiScale(), 2.0f);
    EXPECT_FLOAT_EQ (panel.getGearButton().uiScale, 2.0f);
    EXPECT_FLOAT_EQ (panel.getRegionEditTable().uiScale, 2.0f);
    EXPECT_FLOAT_EQ (panel.getPortamentoPanel().getUiScale(), 2.0f);
    EXPECT_FLOAT_EQ (amp().getKnob (0)->getUiScale(), 2.0f);
    EXPECT_FLOAT_EQ (filter().getMatrixPanel()->getUiScale(), 2.0f);

    // setUiScale does not lay out: the knobs keep their bounds until resized.
    const auto before = amp().getKnob (0)->getBounds();
    // The bounds held here still come from the layout at 0.5, since the scale of 2 was never laid
    // out.
    panel.setUiScale (1.5f);
    EXPECT_EQ (amp().getKnob (0)->getBounds(), before);
    panel.resized();
    EXPECT_NE (amp().getKnob (0)->getBounds(), before);
}

TEST_F (EditorPanelFixture, TooLittleRoomLeavesTheRowsWhereTheyWere)
{
    const auto knobBefore = amp().getKnob (0)->getBounds();
    struct Case
    {
        const char* what;
        int width, height;
    };
    // A height of 38 is used up by the 30 above the content and the 8 below it.
    for (const auto& c : { Case{ "too narrow for the rows", 60, 700 }, Case{ "no content height", 1000, 38 } })
    {
        panel.setSize (c.width, c.height);
        EXPECT_EQ (amp().getKnob (0)->getBounds(), knobBefore) << c.what;
        EXPECT_EQ (panel.getFxRackPanel().getX(), 8) << c.what << ": the other pages still get their place";
        EXPECT_GE (panel.getFxRackPanel().getHeight(), 0) << c.what;
    }

    // A content height of a few pixels still lays the rows out, with empty rows and the smallest knob.
    const auto low = EditorPanel::computeGeometry (1000, 50, 1.0f, 18.0f);
    // 50 - 38 leaves 12, less than the 20 above the first row, so the row height stops at 0
    // instead of going negative.
    ASSERT_TRUE (low.hasRows);
    EXPECT_EQ (low.contentHeight, 12);
    EXPECT_EQ (low.rowHeight, 0);
    EXPECT_EQ (low.knob, 24);
    panel.setSize (1000, 50);
    EXPECT_EQ (filter().getSlotToggles()->getBounds(), Rectangle<int>()) << "no room for the slot toggles";
}

TEST_F (EditorPanelFixture, ModulationPanelSplitsItsContentBetweenLfosAndKeytracks)
{
    auto& mod = panel.getModulationPanel();
    // 8 margin, 22 title, 4 padding: an inner content of 40 pixels.
    mod.setSize (400, 8 + 22 + 4 + 40 + 4 + 8);
    const auto c = mod.getContent();
    ASSERT_EQ (c.height, 40);
    EXPECT_EQ (panel.getLfoToggles().getBounds(), Rectangle<int> (c.x0 + c.width - 168, c.y0, 168, 12));
    // Each half gets (40 - 16) / 2 = 12 pixels, which limits the toggles' height; the switcher,
    // starting 28 down, has nothing left. The keytrack half starts at 12 + 16 = 28.
    EXPECT_EQ (panel.getLfoSwitcherPanel().getHeight(), 0);
    EXPECT_EQ (panel.getKeytrackToggles().getY(), c.y0 + 28);
    EXPECT_EQ (panel.getKeytrackToggles().getWidth(), 100);

    mod.setSize (400, 600);
    const auto big = mod.getContent();
    // 600 leaves 554 of content, so a half is 269 and each panel 241 high; the keytrack panel ends
    // at 269 + 16 + 269 = 554, the content's bottom.
    const auto half = (big.height - 16) / 2;
    EXPECT_EQ (panel.getLfoSwitcherPanel().getBounds(), Rectangle<int> (big.x0, big.y0 + 28, big.width, half - 28));
    EXPECT_EQ (panel.getKeytrackPanel().getBounds(), Rectangle<int> (big.x0, big.y0 + half + 16 + 28, big.width, half - 28));
    EXPECT_TRUE (panel.getLfoToggles().isHorizontal());

    // Unlike the rows of the main panel, these children do not keep their last bounds when the
    // room runs out.
    mod.setSize (20, 600);
    EXPECT_TRUE (panel.getKeytrackPanel().getBounds().isEmpty()) << "no width: everything empties";
    EXPECT_EQ (panel.getLfoToggles().getBounds(), Rectangle<int>());
}

TEST_F (EditorPanelFixture, ColoursFollowTheGroupAndTheDrumMode)
{
    const auto grey = [] (juce::Colour c) { return brevont::ui::greyedAccent (c); };
    auto& lfos = panel.getLfoSwitcherPanel();
    auto& keytracks = panel.getKeytrackPanel();

    struct Case
    {
        const char* what;
        bool enabled, drum;
        juce::Colour ampAccent, lfo1, lfo4, keytrack2, subtitle;
        bool keytrackSide;
    };
    const Case cases[] = {
        { "enabled", true, false, Theme::accentAmp, Theme::accentAmp, Theme::accentModNeutral, Theme::accentFilter,
          Theme::accentGroupText, true },
        { "disabled", false, false, grey (Theme::accentAmp), grey (Theme::accentAmp), grey (Theme::accentModNeutral),
          grey (Theme::accentFilter), Theme::disabledText, false },
        { "drum mode keeps the LFOs coloured", true, true, Theme::accentAmp, Theme::accentAmp, Theme::accentModNeutral,
          grey (Theme::accentFilter), Theme::accentGroupText, false },
    };
    // One panel runs through the cases in order, so the third also shows that the colours return
    // after the disabled group. The keytrack side is on only for an enabled group outside drum
    // mode. Indices count from 0: getLfoEditor (3) is lfo4.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel.setGroupEnabled (c.enabled);
        panel.setDrumModeActive (c.drum);
        EXPECT_EQ (amp().getAccentColour(), c.ampAccent);
        EXPECT_EQ (amp().isActive(), c.enabled);
        EXPECT_EQ (lfos.getLfoAccentColour (0), c.lfo1);
        EXPECT_EQ (lfos.getLfoEditor (0).getAccentColour(), c.lfo1);
        EXPECT_EQ (panel.getLfoToggles().getButton (0).getAccentColour(), c.lfo1);
        EXPECT_EQ (lfos.getLfoEditor (3).getAccentColour(), c.lfo4);
        EXPECT_EQ (keytracks.getEditor (1)->getAccentColour(), c.keytrack2);
        EXPECT_EQ (panel.getKeytrackToggles().getButton (1).getAccentColour(), c.keytrack2);
        EXPECT_EQ (panel.getSubtitleColour(), c.subtitle);
        EXPECT_EQ (keytracks.isKeytrackEnabled(), c.keytrackSide);
        EXPECT_EQ (panel.getKeytrackToggles().isEnabled(), c.keytrackSide);
    }
}

TEST (EditorGearButton, OnOffHoverAndPressedColours)
{
    struct Case
    {
        bool on, highlighted, down;
        juce::Colour background, icon, outline;
    };
    const auto teal = Theme::accentOrange;
    // The flags are on, highlighted, down. While off, hovering changes only the icon's alpha, from
    // 0x6B to 0xB8. The casts pick withAlpha's byte overload, 0 to 255, over the float one.
    const Case cases[] = {
        { true, false, false, teal.withAlpha ((juce::uint8) 0x29), teal, teal.withAlpha ((juce::uint8) 0xB8) },
        { true, true, true, teal.withAlpha ((juce::uint8) 0x29).brighter (0.05f), teal, teal.withAlpha ((juce::uint8) 0xF2) },
        { false, false, false, juce::Colour (0xFF1A1A1A), Theme::interfaceText.withAlpha ((juce::uint8) 0x6B),
          Theme::interfaceText.withAlpha ((juce::uint8) 0xB8) },
        { false, true, false, juce::Colour (0xFF1A1A1A), Theme::interfaceText.withAlpha ((juce::uint8) 0xB8),
          Theme::interfaceText.withAlpha ((juce::uint8) 0xB8) },
    };
    EXPECT_EQ (teal, Theme::accentPrimary) << "the gear's accent is the teal of the palette";
    for (const auto& c : cases)
    {
        // A failure prints the flags as digits: "100" is on, not highlighted, not down.
        const auto colours = EditorGearButton::coloursFor (c.on, c.highlighted, c.down);
        EXPECT_EQ (colours.background, c.background) << c.on << c.highlighted << c.down;
        EXPECT_EQ (colours.icon, c.icon) << c.on << c.highlighted << c.down;
        EXPECT_EQ (colours.outline, c.outline) << c.on << c.highlighted << c.down;
    }
}
} // namespace velmora::ui::test
