/*
 * Exercises the four-slot effect panel, which shows one of several racks at a time while keeping
 * stored state for each of them. Tests write state through the panel's setters, switch racks, and
 * compare what the slots display with what is stored. User edits are simulated through the effect
 * box or the mouse, and the callbacks they cause are logged as text, whereas the setters must log
 * nothing. The snapshot tests render the panel at two scales and locate the pixels to check from
 * the components' own bounds and plot geometry.
 */
#include "ui/fx/FxRackPanel.h"

#include "fx/FxSlotDefaults.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <vector>

namespace velmora::ui::test
{
namespace
{
using fx::EffectType;
using fx::RackType;
using brevont::ui::Theme;
using L = fx::EqParameterLayout;

/** A 1000 x 640 panel, every callback recorded as text in order. */
struct RackFixture
{
    FxRackPanel panel;
    // One entry per callback in the order of arrival, so an expectation on the whole list also
    // catches extra or swapped calls.
    std::vector<std::string> calls;
    // The full parameter set of each parameters entry in calls, in the same order. The text alone
    // does not show the values.
    std::vector<fx::FxParameterValues> values;

    explicit RackFixture (int height = 640)
    {
        panel.setSize (1000, height);
        // Names the place as rack number, slash, slot index. Master's third slot reads 2/2.
        const auto where = [] (RackType r, int k) { return std::to_string ((int) r) + "/" + std::to_string (k); };
        panel.onSlotEffectChanged = [this, where] (RackType r, int k, EffectType e) { calls.push_back ("effect " + where (r, k) + " " + std::to_string ((int) e)); };
        // The amount itself is left out of the text, so a test can match the entry without
        // depending on float formatting.
        panel.onSlotAmountChanged = [this, where] (RackType r, int k, float) { calls.push_back ("amount " + where (r, k)); };
        panel.onSlotEnabledChanged = [this, where] (RackType r, int k, bool b) { calls.push_back ("enabled " + where (r, k) + (b ? " on" : " off")); };
        panel.onSlotParameterValuesChanged = [this, where] (RackType r, int k, const auto& v) {
            calls.push_back ("parameters " + where (r, k));
            values.push_back (v);
        };
    }

    // Reads the titles from the visible slots, so the result follows the rack that is showing now.
    std::vector<juce::String> titles()
    {
        std::vector<juce::String> t;
        for (int k = 0; k < 4; ++k)
            t.push_back (panel.getSlot (k).getTitle());
        return t;
    }

    // The effect must be set first: a change of effect resets the stored parameters to that
    // effect's defaults, so the opposite order would throw v away.
    void setEffect (RackType r, int k, EffectType e, fx::FxParameterValues v)
    {
        panel.setSlotEffect (r, k, e);
        panel.setSlotParameterValues (r, k, v);
    }
};

/** The WCAG contrast of a slot's title, drawn at 82 % of its header colour, against the panel. */
double titleContrast (juce::Colour header)
{
    const auto shown = Theme::panelBg.interpolatedWith (header, 0.82f);
    // Undoes the sRGB transfer curve for one channel: the byte is scaled to 0 to 1, then takes the
    // straight part up to 0.04045 and the power curve above it.
    const auto linear = [] (juce::uint8 v)
    {
        const auto c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&] (juce::Colour c)
    { return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue()); };
    // The lighter colour belongs on top, so this assumes a title lighter than the panel. White on
    // black would give 1.05 / 0.05 = 21, and equal colours give 1.
    return (luminance (shown) + 0.05) / (luminance (Theme::panelBg) + 0.05);
}

TEST (FxRackPanel, RacksHaveTheirTitlesColoursAndControls)
{
    RackFixture f;
    // The send rack is the one showing before any setRackType call.
    EXPECT_EQ (f.titles(), (std::vector<juce::String> { "Send FX 1", "Send FX 2", "Send FX 3", "Send FX 4" }));
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (f.panel.getSlot (k).getAccentColour(), Theme::accentSendFx);
        EXPECT_TRUE (f.panel.getSlot (k).isAmountVisible());
        EXPECT_FALSE (f.panel.getSlot (k).isInsertEnableVisible());
        EXPECT_EQ (f.panel.getSlot (k).getEffectBox().getText(), "None");
    }

    // Taken while the send rack still shows, as the measure that the group and master titles have
    // to reach. After the switch the slot would report another header colour.
    const auto sendContrast = titleContrast (f.panel.getSlot (0).getHeaderColour());

    f.panel.setRackType (RackType::group);
    EXPECT_EQ (f.titles()[3], "Group FX 4");
    // Readable on the panel as the send rack's titles are, and at the 4.5:1 of readable text.
    EXPECT_GE (titleContrast (f.panel.getSlot (0).getHeaderColour()), std::max (4.5, sendContrast));
    EXPECT_EQ (f.panel.getSlot (0).getAccentColour(), Theme::accentGroupFx);
    EXPECT_FALSE (f.panel.getSlot (0).isAmountVisible());
    EXPECT_TRUE (f.panel.getSlot (0).isInsertEnableVisible());
    f.panel.setGroupRackTitle ("Note FX");
    EXPECT_EQ (f.titles()[0], "Note FX 1");
    // An empty title does not leave the slots with bare numbers but brings back the default Group
    // FX.
    f.panel.setGroupRackTitle ("");
    EXPECT_EQ (f.titles()[0], "Group FX 1");

    f.panel.setRackType (RackType::master);
    EXPECT_EQ (f.titles()[1], "Master FX 2");
    EXPECT_EQ (f.panel.getSlot (1).getAccentColour(), Theme::accentInsertFx);
    EXPECT_GE (titleContrast (f.panel.getSlot (1).getHeaderColour()), sendContrast);
    // A rack number outside the enum must not fail. It gets the neutral title FX and the same
    // accent as the master rack.
    f.panel.setRackType (static_cast<RackType> (7));
    EXPECT_EQ (f.titles()[2], "FX 3");
    EXPECT_EQ (f.panel.getSlot (2).getAccentColour(), Theme::accentInsertFx);
    // Switching racks and renaming them is done by the program, not the user, so no callback may
    // fire. Otherwise a host that updates the panel would receive its own change back as an edit.
    EXPECT_TRUE (f.calls.empty());
}

// The panel keeps a separate state for each rack and slot. Setters write to the named rack whether
// or not it is showing, and setRackType loads the slots from what is stored.
TEST (FxRackPanel, StoredStatesSurviveRackSwitchesAndHiddenWritesShowLater)
{
    RackFixture f;
    auto reverb = fx::getDefaultParameterValues (EffectType::reverb);
    reverb[0] = 200.0f;
    f.setEffect (RackType::send, 0, EffectType::reverb, reverb);
    f.panel.setSlotAmount (RackType::send, 0, 0.4f);
    // Written while the send rack shows: the group rack's slot changes nothing on screen.
    f.setEffect (RackType::group, 0, EffectType::delay, fx::getDefaultParameterValues (EffectType::delay));
    // This rack is hidden, so the switch goes into its stored state only. The Off label is checked
    // once the rack is shown.
    f.panel.setSlotEnabled (RackType::group, 0, false);
    EXPECT_EQ (f.panel.getSlot (0).getEffectBox().getText(), "Reverb");
    EXPECT_EQ (f.panel.getSlot (0).getParameterValues()[0], 200.0f);

    f.panel.setRackType (RackType::group);
    EXPECT_EQ (f.panel.getSlot (0).getEffectBox().getText(), "Delay");
    EXPECT_FALSE (f.panel.getSlot (0).isInsertEnabled());
    EXPECT_EQ (f.panel.getSlot (0).getInsertButton().getLabel(), "Off");

    f.panel.setRackType (RackType::send);
    EXPECT_EQ (f.panel.getSlot (0).getEffectBox().getText(), "Reverb");
    // The complete set is compared, so a value overwritten by the delay from the group rack would
    // show up here.
    EXPECT_EQ (f.panel.getSlot (0).getParameterValues(), reverb);
    EXPECT_EQ (f.panel.getSlot (0).getAmountControl().getValueText(), "40%");
    EXPECT_TRUE (f.calls.empty());

    // A changed effect alone resets the stored parameters, so no edit publishes the old effect's.
    f.panel.setSlotEffect (RackType::send, 0, EffectType::chorus);
    EXPECT_EQ (f.panel.getStoredParameters (RackType::send, 0), fx::getDefaultParameterValues (EffectType::chorus));
    // Setting the same effect again and leaving the rack and returning must both give the chorus
    // defaults, in the slot as well as in the store.
    f.panel.setSlotEffect (RackType::send, 0, EffectType::chorus);
    f.panel.setRackType (RackType::master);
    f.panel.setRackType (RackType::send);
    EXPECT_EQ (f.panel.getSlot (0).getParameterValues(), fx::getDefaultParameterValues (EffectType::chorus));

    // The same type keeps what is stored.
    auto chorus = fx::getDefaultParameterValues (EffectType::chorus);
    // Changes one entry so that the set can be recognised after the repeated setSlotEffect call,
    // which would wipe it if it reset on every call.
    chorus[2] = 0.9f;
    f.panel.setSlotParameterValues (RackType::send, 0, chorus);
    f.panel.setSlotEffect (RackType::send, 0, EffectType::chorus);
    EXPECT_EQ (f.panel.getStoredParameters (RackType::send, 0), chorus);
}

TEST (FxRackPanel, UserEditsLeaveWithRackAndSlot)
{
    RackFixture f;
    f.panel.setRackType (RackType::master);
    // The box's item ids are the effect numbers plus one, since JUCE reserves id 0 for no
    // selection: id 4 is effect 3. The synchronous notification runs the callbacks before this
    // call returns, so no message pump is needed.
    f.panel.getSlot (2).getEffectBox().setSelectedId (4, juce::sendNotificationSync);
    // The effect must be announced before its parameters. A receiver that resets the parameters on
    // a new effect would otherwise discard the ones it has just been given.
    EXPECT_EQ (f.calls, (std::vector<std::string> { "effect 2/2 3", "parameters 2/2" }));
    // Stops here if no parameters arrived, because the loop reads the first element.
    ASSERT_EQ (f.values.size(), 1u);
    for (int b = 0; b < L::numBands; ++b)
    {
        EXPECT_EQ (f.values[0][(size_t) L::frequencyIndex (b)], L::defaultFrequenciesHz[(size_t) b]);
        EXPECT_EQ (f.values[0][(size_t) L::qIndex (b)], 0.63f);
        EXPECT_EQ (f.values[0][(size_t) L::onIndex (b)], 1.0f);
    }
    EXPECT_TRUE (f.panel.getSlot (2).getEqCurve().isVisible());

    SyntheticMouse mouse;
    f.calls.clear();
    mouse.click (f.panel.getSlot (2).getInsertButton(), { 4, 4 });
    EXPECT_EQ (f.calls, std::vector<std::string> { "enabled 2/2 off" });
    // Leaving and returning reloads the slot from the store, so the check that follows proves that
    // the click was saved and did not merely change the button.
    f.panel.setRackType (RackType::send);
    f.panel.setRackType (RackType::master);
    EXPECT_FALSE (f.panel.getSlot (2).isInsertEnabled()) << "stored";

    // An out-of-range rack type is carried unchanged by the callbacks and stores into master.
    f.calls.clear();
    // Rack 5 is outside the enum. The log keeps the number 5 for slot 1 and effect 1, while the
    // parameters are found under master.
    f.panel.setRackType (static_cast<RackType> (5));
    f.panel.getSlot (1).getEffectBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (f.calls[0], "effect 5/1 1");
    EXPECT_EQ (f.panel.getStoredParameters (RackType::master, 1), fx::getDefaultParameterValues (EffectType::reverb));
}

// 643 divided by four is 160 with 3 left over, so the last slot is 163 high and ends exactly at
// 480 + 163 = 643. The width is 1000 less 50 on the left and 24 on the right, which is 926.
TEST (FxRackPanel, LayoutGivesTheRemainderToTheLastSlot)
{
    RackFixture f (643);
    f.panel.resized();
    EXPECT_EQ (f.panel.getSlot (0).getBounds(), juce::Rectangle<int> (50, 0, 926, 160));
    EXPECT_EQ (f.panel.getSlot (2).getBounds(), juce::Rectangle<int> (50, 320, 926, 160));
    EXPECT_EQ (f.panel.getSlot (3).getBounds(), juce::Rectangle<int> (50, 480, 926, 163));
    // At a width of 60 the margins would leave 60 - 50 - 24 = -14, so the panel skips the layout
    // instead of giving the slots a negative width.
    f.panel.setSize (60, 643); // too narrow: the slots keep their bounds
    EXPECT_EQ (f.panel.getSlot (3).getBounds(), juce::Rectangle<int> (50, 480, 926, 163));
}

/** A rack on a panel-coloured backing, for the snapshots. */
struct Backed : juce::Component
{
    // Gives a known colour to pixels that the panel leaves unpainted, which the comparisons with
    // the panel background rely on.
    void paint (juce::Graphics& g) override { g.fillAll (Theme::panelBg); }
};

// Renders the caller's panel inside a temporary parent. The panel keeps its scaled bounds
// afterwards, so slot and plot positions read later still match the returned image.
juce::Image rackSnapshot (FxRackPanel& panel, float scale, const std::string& name)
{
    Backed backing;
    panel.setUiScale (scale);
    // The scale is cut to a whole number here, so only whole scales give a matching size: 2 gives
    // 2000 by 1280, but 1.5 would give 1000 by 640.
    const auto size = juce::Point<int> (1000, 640) * (int) scale;
    backing.setSize (size.x, size.y);
    panel.setBounds (backing.getLocalBounds());
    backing.addAndMakeVisible (panel);
    auto image = snapshot (backing, name);
    // The backing ends with this function while the panel belongs to the caller, so they are
    // separated first.
    backing.removeChildComponent (&panel);
    return image;
}

TEST (FxRackPanel, Snapshots)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto tag = "x" + std::to_string ((int) scale);
        {
            // Send rack: reverb, EQ with a +12 dB band at 1 kHz, delay, none.
            RackFixture f;
            f.setEffect (RackType::send, 0, EffectType::reverb, fx::getDefaultParameterValues (EffectType::reverb));
            auto eq = fx::getDefaultParameterValues (EffectType::eq);
            eq[(size_t) L::frequencyIndex (3)] = 1000.0f;
            eq[(size_t) L::gainIndex (3)] = 12.0f;
            eq[(size_t) L::gainIndex (0)] = -6.0f;
            f.setEffect (RackType::send, 1, EffectType::eq, eq);
            f.setEffect (RackType::send, 2, EffectType::delay, fx::getDefaultParameterValues (EffectType::delay));
            f.panel.setSlotAmount (RackType::send, 0, 0.5f);
            f.panel.setSlotAmount (RackType::send, 2, 0.25f);
            const auto image = rackSnapshot (f.panel, scale, "send_" + tag);

            // The EQ curve at 1 kHz lies in the send accent.
            auto& curve = f.panel.getSlot (1).getEqCurve();
            // Read after the snapshot has applied the scale. Taken earlier, the plot would not
            // match the image.
            const auto plot = curve.getPlot();
            // Moves 14 scaled pixels to the right of 1 kHz, because the band's node sits on the
            // curve at that frequency and could cover the line's colour.
            const auto local = juce::Point<float> (plot.xOf (1000.0f) + 14.0f * scale, 0.0f);
            // Turns the shifted x back into a frequency on the logarithmic axis: a ratio of 0
            // gives 20 Hz, one half about 632 Hz, and 1 gives 20000 Hz. The response there gives
            // the y to sample.
            const auto hz = 20.0 * std::pow (1000.0, local.x / plot.w1);
            const auto at = f.panel.getLocalPoint (&curve, juce::Point<float> (local.x, plot.yOf (eqcurve::responseDb (eq, hz)))).roundToInt();
            const auto pixel = juce::Colour (argbAt (image, at.x, at.y));
            EXPECT_TRUE (nearlyEqual (pixel, Theme::accentSendFx, 30)) << hexArgb (pixel.getARGB()) << " scale " << scale;

            // The title "Send FX 1" is drawn in the accent; the slot behind it is the panel's own colour.
            const auto slot0 = f.panel.getSlot (0).getBounds();
            // Searches a small window near the slot's top left for one matching pixel, since the
            // exact place of the glyphs depends on the font. Mixing in 0.18 of the panel colour
            // equals the 82 % strength used by titleContrast.
            bool accentInTitle = false;
            for (int y = slot0.getY() + (int) (20 * scale); y < slot0.getY() + (int) (40 * scale) && ! accentInTitle; ++y)
                for (int x = slot0.getX() + (int) (8 * scale); x < slot0.getX() + (int) (80 * scale) && ! accentInTitle; ++x)
                    accentInTitle = nearlyEqual (juce::Colour (argbAt (image, x, y)).withAlpha ((juce::uint8) 0xff),
                                                 Theme::accentSendFx.interpolatedWith (Theme::panelBg, 0.18f), 40);
            EXPECT_TRUE (accentInTitle) << "scale " << scale;
            // A point 4 pixels in from the slot's right edge and 10 scaled pixels down, away from
            // the title, must match the background exactly.
            EXPECT_EQ (argbAt (image, slot0.getRight() - 4, slot0.getY() + (int) (10 * scale)), Theme::panelBg.getARGB());
        }
        {
            // Group rack with insert switches, slot 2 Off; phaser, chorus, compressor, amplifier.
            RackFixture f;
            f.panel.setRackType (RackType::group);
            const EffectType types[]{ EffectType::phaser, EffectType::chorus, EffectType::compressor, EffectType::amplifier };
            for (int k = 0; k < 4; ++k)
                f.setEffect (RackType::group, k, types[k], fx::getDefaultParameterValues (types[k]));
            // The index is zero-based, so this switches off the second slot, which holds the
            // chorus.
            f.panel.setSlotEnabled (RackType::group, 1, false);
            rackSnapshot (f.panel, scale, "group_" + tag);
        }
        {
            // Master rack: empty slots and one EQ.
            RackFixture f;
            f.panel.setRackType (RackType::master);
            f.setEffect (RackType::master, 3, EffectType::eq, fx::getDefaultParameterValues (EffectType::eq));
            rackSnapshot (f.panel, scale, "master_" + tag);
        }
    }
}

TEST (FxRackPanel, OpenBandPopupSnapshot)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        // Declared before the fixture, so the panel is destroyed first and detaches from a parent
        // that still exists.
        Backed backing;
        RackFixture f;
        f.setEffect (RackType::send, 0, EffectType::eq, fx::getDefaultParameterValues (EffectType::eq));
        f.panel.setUiScale (scale);
        backing.setSize ((int) (1000 * scale), (int) (320 * scale));
        // The panel keeps its full height of 640 while the backing is only 320 high, so the
        // picture shows the first two slots at their normal size.
        f.panel.setBounds (backing.getLocalBounds().withHeight ((int) (640 * scale)));
        backing.addAndMakeVisible (f.panel);
        auto& curve = f.panel.getSlot (0).getEqCurve();
        SyntheticMouse mouse;
        // The position is computed after the scale and bounds are set, in the curve's own
        // coordinates, which is what the click takes.
        const auto node = curve.getPlot().nodeOf (L::readBand (curve.getParameterValues(), 2));
        mouse.click (curve, node, SyntheticMouse::right);
        auto* popup = curve.getParameterEditor();
        ASSERT_NE (popup, nullptr);
        // The popup is a child of the outermost component, not of the curve, so the curve's edges
        // do not clip it. Its bounds are therefore already in the snapshot's coordinates.
        EXPECT_EQ (popup->getParentComponent(), &backing);
        const auto image = snapshot (backing, "x" + std::to_string ((int) scale));
        // Six pixels in from the corner, to sample the fill instead of the border.
        const auto inside = popup->getBounds().getTopLeft() + juce::Point<int> (6, 6);
        const auto fill = juce::Colour (argbAt (image, inside.x, inside.y));
        EXPECT_TRUE (nearlyEqual (fill, Theme::dialogPanelBg, 6)) << hexArgb (fill.getARGB());
        // Closes the popup while the curve and the backing that holds it are both still alive,
        // before either leaves scope.
        curve.closeParameterEditor();
    }
}
} // namespace
} // namespace velmora::ui::test
