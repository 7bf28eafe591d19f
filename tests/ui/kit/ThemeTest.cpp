/*
 * Pins the palette to fixed values and checks how its colours relate. One table holds the expected
 * ARGB of each listed colour; two further tests recompute the derived colours with JUCE's
 * arithmetic and compare the copies with their sources. A changed base colour therefore shows up
 * in the table and also in the relations that depend on it.
 */
#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

// The colour is held by reference and read only when a test runs, so the table does not depend on
// whether the palette or this file is initialised first.
struct Entry
{
    const char* name;
    const juce::Colour& colour;
    juce::uint32 argb;
};

// Every palette colour with the value it must hold. The derived and copied ones are listed by value
// here and checked against their sources below.
const Entry palette[] = {
    { "accentPrimary", Theme::accentPrimary, 0xFF008E84 },
    { "accentPrimaryText", Theme::accentPrimaryText, 0xFF7AD6C4 },
    { "sfzLogoGradientStart", Theme::sfzLogoGradientStart, 0xFF00D2E1 },
    { "sfzLogoGradientEnd", Theme::sfzLogoGradientEnd, 0xFF49F29B },
    { "accentInsertFx", Theme::accentInsertFx, 0xFFFF8C42 },
    { "accentAmp", Theme::accentAmp, 0xFF7F2A2A },
    { "accentFilter", Theme::accentFilter, 0xFF2A517F },
    { "accentPitch", Theme::accentPitch, 0xFFA78228 },
    { "accentSendFx", Theme::accentSendFx, 0xFFDC7492 },
    { "accentModNeutral", Theme::accentModNeutral, 0xFF565656 },
    { "accentGroup", Theme::accentGroup, 0xFF523760 },
    { "accentGroupText", Theme::accentGroupText, 0xFF644C71 },
    { "accentGroupFx", Theme::accentGroupFx, 0xFF765588 },
    { "darkBg", Theme::darkBg, 0xFF141414 },
    { "mainCanvasBg", Theme::mainCanvasBg, 0xFF141414 },
    { "topPanelBg", Theme::topPanelBg, 0xFF171717 },
    { "topPanelGradientTop", Theme::topPanelGradientTop, 0xFF191919 },
    { "panelGradientTop", Theme::panelGradientTop, 0xFF1E1E1E },
    { "panelGradientBottom", Theme::panelGradientBottom, 0xFF161616 },
    { "panelBg", Theme::panelBg, 0xFF141414 },
    { "panelOutline", Theme::panelOutline, 0xFF1E1E1E },
    { "popupPanelBg", Theme::popupPanelBg, 0xFF141414 },
    { "popupPanelOutline", Theme::popupPanelOutline, 0xFF000000 },
    { "dialogPanelBg", Theme::dialogPanelBg, 0xFF141414 },
    { "dialogButtonBg", Theme::dialogButtonBg, 0xFF141414 },
    { "interfaceText", Theme::interfaceText, 0xFFCCCCCC },
    { "destructiveText", Theme::destructiveText, 0xFFE04848 },
    { "panelTitleText", Theme::panelTitleText, 0xFF808080 },
    { "disabledText", Theme::disabledText, 0xFF4D4D4D },
    { "accentOrange", Theme::accentOrange, 0xFF008E84 },
    { "accentLfo", Theme::accentLfo, 0xFF565656 },
};

TEST (Theme, EveryColourHoldsItsValueAndIsOpaque)
{
    // A colour added to the table needs this count raised too; the check also catches a row that
    // was dropped by accident.
    EXPECT_EQ (std::size (palette), 31u);
    for (const auto& entry : palette)
    {
        EXPECT_EQ (hexArgb (entry.colour.getARGB()), hexArgb (entry.argb)) << entry.name;
        EXPECT_EQ (entry.colour.getAlpha(), 0xFF) << entry.name;
    }
}

TEST (Theme, DerivedColoursMatchJuceArithmetic)
{
    // JUCE moves each channel towards 255 and truncates: red 0x52 is 82, and 255 - 173 / 1.12 =
    // 100.5 gives 100, which is 0x64.
    const auto groupText = Theme::accentGroup.brighter (0.12f);
    EXPECT_EQ (hexArgb (groupText.getARGB()), hexArgb (Theme::accentGroupText.getARGB()));

    const auto brightened = Theme::accentGroup.brighter (0.34f);
    EXPECT_EQ (hexArgb (brightened.getARGB()), "0xFF7D6988");
    // The factor applies to the brightened colour's saturation, not to the original's, so the
    // order counts: 31 / 136 = 0.228 becomes 0.376. The limit of 1 is not reached with these
    // values.
    const auto groupFx = brightened.withSaturation (std::min (brightened.getSaturation() * 1.65f, 1.0f));
    EXPECT_EQ (hexArgb (groupFx.getARGB()), hexArgb (Theme::accentGroupFx.getARGB()));
}

TEST (Theme, CopiesCarryTheirSourcesValue)
{
    // Each pair is a copy and its source. Copies may be chained: dialogPanelBg is compared with
    // popupPanelBg, which is itself compared with panelBg. Only the values are compared.
    const std::pair<const juce::Colour*, const juce::Colour*> copies[] = {
        { &Theme::popupPanelBg, &Theme::panelBg },       { &Theme::dialogPanelBg, &Theme::popupPanelBg },
        { &Theme::dialogButtonBg, &Theme::panelBg },     { &Theme::accentOrange, &Theme::accentPrimary },
        { &Theme::accentLfo, &Theme::accentModNeutral }, { &Theme::darkBg, &Theme::panelBg },
        { &Theme::mainCanvasBg, &Theme::panelBg },
    };
    for (const auto& [copy, source] : copies)
        EXPECT_EQ (hexArgb (copy->getARGB()), hexArgb (source->getARGB()));
    EXPECT_EQ (Theme::popupPanelOutline, juce::Colours::black);
}
} // namespace
} // namespace velmora::ui::test
