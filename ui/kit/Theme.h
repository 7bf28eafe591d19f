#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brevont::ui
{
/** The interface's palette. Every colour is written as its ARGB value, the derived ones included, so no
    colour depends on the initialisation order of other statics; the tests check each derivation
    against juce::Colour's arithmetic. Translucent variants are made where they are drawn, with
    withAlpha. No static object may read these colours: they are not constant-initialised. */
struct Theme
{
    inline static const juce::Colour accentPrimary{ 0xFF008E84 };     // teal: focus, toggles, outlines
    inline static const juce::Colour accentPrimaryText{ 0xFF7AD6C4 }; // light teal on the accent
    inline static const juce::Colour sfzLogoGradientStart{ 0xFF00D2E1 };
    inline static const juce::Colour sfzLogoGradientEnd{ 0xFF49F29B };
    inline static const juce::Colour accentInsertFx{ 0xFFFF8C42 };
    inline static const juce::Colour accentAmp{ 0xFF7F2A2A };
    inline static const juce::Colour accentFilter{ 0xFF2A517F };
    inline static const juce::Colour accentPitch{ 0xFFA78228 };
    inline static const juce::Colour accentSendFx{ 0xFFDC7492 };
    inline static const juce::Colour accentModNeutral{ 0xFF565656 };
    inline static const juce::Colour accentGroup{ 0xFF523760 };
    inline static const juce::Colour accentGroupText{ 0xFF644C71 }; // accentGroup.brighter (0.12f)
    inline static const juce::Colour accentGroupFx{ 0xFF765588 };   // brighter (0.34f), saturation x1.65
    // The group rack's slot titles and lines: accentGroupFx lightened until its titles (drawn at 82 %)
    // read at 5:1 on the panel, as the send and master racks' do.
    inline static const juce::Colour accentGroupFxTitle{ 0xFFB195C4 };
    inline static const juce::Colour darkBg{ 0xFF141414 };
    inline static const juce::Colour mainCanvasBg{ 0xFF141414 };
    inline static const juce::Colour topPanelBg{ 0xFF171717 };
    inline static const juce::Colour topPanelGradientTop{ 0xFF191919 };
    inline static const juce::Colour panelGradientTop{ 0xFF1E1E1E };
    inline static const juce::Colour panelGradientBottom{ 0xFF161616 };
    inline static const juce::Colour panelBg{ 0xFF141414 };
    inline static const juce::Colour panelOutline{ 0xFF1E1E1E };
    inline static const juce::Colour popupPanelBg{ 0xFF141414 };      // = panelBg
    inline static const juce::Colour popupPanelOutline{ 0xFF000000 }; // opaque black
    inline static const juce::Colour dialogPanelBg{ 0xFF141414 };     // = popupPanelBg
    inline static const juce::Colour dialogButtonBg{ 0xFF141414 };    // = panelBg
    inline static const juce::Colour interfaceText{ 0xFFCCCCCC };
    inline static const juce::Colour destructiveText{ 0xFFE04848 };
    inline static const juce::Colour panelTitleText{ 0xFF808080 };
    inline static const juce::Colour disabledText{ 0xFF4D4D4D };
    inline static const juce::Colour accentOrange{ 0xFF008E84 }; // = accentPrimary (teal, despite the name)
    inline static const juce::Colour accentLfo{ 0xFF565656 };    // = accentModNeutral
};
} // namespace brevont::ui
