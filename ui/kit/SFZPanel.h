#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** The base of the editor's framed panels: a rounded background (plain, or a vertical gradient that
    reaches its bottom colour at gradientBottomStop), the bevelled frame border, a title in the top-left
    corner and an optional subtitle. It sets the interface-scale contract every panel follows:
    setUiScale, with all of a panel's sizes being design sizes times the scale. Derived panels set the
    members they need in their constructors. Message thread only. */
class SFZPanel : public juce::Component
{
public:
    SFZPanel();
    ~SFZPanel() override;

    /** Limits the scale to 0.5 ... 2.0 and, when that differs from the stored scale (approximately),
        stores it and repaints. A scale that is not a number changes nothing. Overrides call this first
        and then lay themselves out again, whether or not the value changed. */
    virtual void setUiScale (float newScale);
    float getUiScale() const noexcept { return uiScale; }

    /** Montserrat, 18 x the scale, plain: what the title and subtitle are drawn in. */
    juce::Font getTitleFont() const;

    /** The inset of the title from the panel's edges: max (1, 8 x scale rounded). */
    int getTitleInset() const;
    /** The title's line height: 4 x scale + the title font's height, rounded. */
    int getTitleLineHeight() const;
    /** Where the title is drawn: (p, p, w - 2p, min (h - 2p, line height)), sizes clamped at 0. */
    juce::Rectangle<int> getTitleArea() const;
    /** Where the subtitle is drawn: on the title line, or, with a positive subtitleBandExtra, centred in
        a band of p + line height + extra x scale from the top. */
    juce::Rectangle<int> getSubtitleArea() const;

    /** The owner's settings of the frame: the title, the fill colour and the gradient's two colours,
        and whether the gradient is drawn; each repaints. */
    void setPanelTitleText (const juce::String& newTitle);
    void setPanelBackground (juce::Colour fill, juce::Colour gradientTop, juce::Colour gradientBottom);
    void setGradientFill (bool enabled);
    void setPanelSubtitle (const juce::String& newSubtitle);
    const juce::String& getPanelSubtitle() const noexcept { return subtitle; }
    const juce::String& getPanelTitle() const noexcept { return title; }
    bool isGradientFillOn() const noexcept { return useGradient; }
    juce::Colour getPanelBackgroundColour() const noexcept { return backgroundColour; }

    void paint (juce::Graphics&) override;

protected:
    juce::Colour backgroundColour;
    juce::Colour frameColour;
    juce::Colour frameHighlightColour;
    juce::Colour gradientTopColour;
    juce::Colour gradientBottomColour;
    juce::String title;
    juce::String subtitle; // may hold one line break
    juce::Colour subtitleColour;
    bool subtitleVisible = true;
    int subtitleBandExtra = 0; // design pixels added to the subtitle's band
    float uiScale = 1.0f;      // always within 0.5 ... 2.0
    bool useGradient = false;
    float gradientBottomStop = 0.4f; // 0 ... 1 of the height

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SFZPanel)
};
} // namespace velmora::ui
