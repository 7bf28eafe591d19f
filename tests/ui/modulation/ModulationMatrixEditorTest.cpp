/*
 * Covers the modulation matrix from its geometry up to its pixels. The layout is calculated
 * without any component; the editor is then driven through its combo boxes and depth controls, and
 * its State of six rows is read back after each step. A row at rest holds source 1, destination
 * 1000 and depth 0.5. User picks report through the two callbacks, while setState, setFilterIndex
 * and setLfoAndKeytrackSourcesEnabled stay silent, the last two returning whether a route was
 * lost. The panel tests check that scale, colour and group reach the editor, and read single
 * pixels from its snapshot.
 */
#include "ui/modulation/ModulationMatrixEditor.h"
#include "ui/modulation/ModulationMatrixPanel.h"

#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SnapshotSheet.h"
#include "tests/ui/support/ValueBoxTyping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using State = ModulationMatrixEditor::State;

TEST (ModulationMatrixLayout, WorkedExampleEmptySizesAndHiddenRows)
{
    // Margins and column gaps are 4: 300 - 2 * 4 - 2 * 4 leaves 284, split into 98 + 88 + 98. The
    // rows start at 32 with a pitch of 28, so the sixth ends at 32 + 140 + 24 = 196, one margin
    // above the bottom.
    const auto r = ModulationMatrixLayout::calculate ({ 0, 0, 300, 200 }, 1.0f);
    ASSERT_FALSE (r.isEmpty);
    EXPECT_EQ (r.sourceHeader, juce::Rectangle<int> (4, 4, 98, 20));
    EXPECT_EQ (r.depthHeader, juce::Rectangle<int> (106, 4, 88, 20));
    EXPECT_EQ (r.destinationHeader, juce::Rectangle<int> (198, 4, 98, 20));
    for (int i = 0; i < 6; ++i)
    {
        const auto& row = r.rows[(size_t) i];
        EXPECT_TRUE (row.visible);
        EXPECT_EQ (row.source, juce::Rectangle<int> (4, 32 + 28 * i, 98, 24)) << i;
        EXPECT_EQ (row.depth, juce::Rectangle<int> (106, 32 + 28 * i, 88, 24)) << i;
        EXPECT_EQ (row.destination, juce::Rectangle<int> (198, 32 + 28 * i, 98, 24)) << i;
    }
    // Rows at most 26 x scale high, at the bottom with a margin of m.
    const auto tall = ModulationMatrixLayout::calculate ({ 0, 0, 300, 400 }, 1.0f);
    // The extra height does not stretch the rows beyond 26. They hang from the bottom edge, 400 -
    // 4 = 396, and the spare space falls above them.
    EXPECT_EQ (tall.rows[5].source.getHeight(), 26);
    EXPECT_EQ (tall.rows[5].source.getBottom(), 396);
    // Narrow: the depth column stays 44 wide.
    EXPECT_EQ (ModulationMatrixLayout::calculate ({ 0, 0, 140, 200 }, 1.0f).depthHeader.getWidth(), 44);
    // Scale 2 doubles the example.
    const auto big = ModulationMatrixLayout::calculate ({ 0, 0, 600, 400 }, 2.0f);
    // Position and width across are exactly twice 106 and 88. Down the panel the figures are
    // worked out afresh: the first row starts at 58 and is 49 high, not 64 and 48.
    EXPECT_EQ (big.rows[0].depth, juce::Rectangle<int> (212, 58, 176, 49));

    // Two margins of 4 use up all of 8 x 8, so even the headers get empty rectangles.
    const auto empty = ModulationMatrixLayout::calculate ({ 0, 0, 8, 8 }, 1.0f);
    EXPECT_TRUE (empty.isEmpty);
    EXPECT_TRUE (empty.sourceHeader.isEmpty());
    EXPECT_FALSE (empty.rows[0].visible);

    // 20 high: headers of 12, nothing left for the rows.
    const auto flat = ModulationMatrixLayout::calculate ({ 0, 0, 300, 50 }, 1.0f);
    // isEmpty speaks for the whole layout, not for the rows: here the headers still fit while no
    // row does, so code that uses a row has to check its visible flag as well.
    EXPECT_FALSE (flat.isEmpty);
    EXPECT_EQ (flat.sourceHeader.getHeight(), 20);
    for (const auto& row : flat.rows)
        EXPECT_FALSE (row.visible);
}

TEST (ModulationMatrixEditor, DepthTextAndTypedDepth)
{
    // Depth is stored as 0 ... 1 and shown as (2d - 1) * 100 percent, so 0.5 is no modulation and
    // 0.9 gives 80%.
    const std::pair<float, const char*> texts[] = { { 0.0f, "-100%" }, { 0.25f, "-50%" }, { 0.5f, "0%" },
                                                    { 0.9f, "80%" },   { 1.0f, "100%" } };
    for (const auto& [d, text] : texts)
        EXPECT_EQ (ModulationMatrixEditor::depthText (d), text) << d;

    // The way back is (p + 100) / 200, so 50 gives 0.75. Finite numbers beyond 100 either way are
    // limited, but "inf" is refused like text without a number instead of becoming 100%.
    const std::pair<const char*, std::optional<float>> typed[] = {
        { "50", 0.75f }, { "50%", 0.75f }, { " -100 ", 0.0f }, { "-250", 0.0f }, { "300", 1.0f },
        { "", std::nullopt }, { "   ", std::nullopt }, { "nan", std::nullopt }, { "inf", std::nullopt },
        { "abc", std::nullopt },
    };
    for (const auto& [text, expected] : typed)
        EXPECT_EQ (ModulationMatrixEditor::parseDepth (text), expected) << text;
}

/** An amplitude or filter editor of 300 x 200 with its callbacks recorded in order. */
struct MatrixFixture
{
    ModulationMatrixEditor editor;
    std::vector<std::string> calls;

    explicit MatrixFixture (ModulationDestinationGroup group = amplitudeDestinations) : editor (group)
    {
        editor.setSize (300, 200);
        // Both lambdas hold this, so the fixture has to stay at the address where it was built;
        // the tests keep it as a local variable.
        editor.onRoutingChanged = [this] { calls.push_back ("routing"); };
        editor.onChange = [this] { calls.push_back ("change"); };
    }

    // The body of a destructor runs before the members go, so the editor and the calls its
    // callbacks write to still exist while the entry is closed.
    ~MatrixFixture() { closeValueBoxEntry(); }

    // The synchronous notification runs the box's change handling before this returns, so a test
    // can check calls on its next line without a message loop.
    void pickSource (int row, int id) { editor.getSourceBox (row).setSelectedId (id, juce::sendNotificationSync); }
    void pickDestination (int row, int id)
    {
        editor.getDestinationBox (row).setSelectedId (id, juce::sendNotificationSync);
    }
};

TEST (ModulationMatrixEditor, SetStateLimitsDepthsAndIsSilent)
{
    MatrixFixture f;
    EXPECT_EQ (f.editor.getState(), State {});
    State s;
    s.sources = { 5, 6, 7, 1, 174, 1 };
    s.destinations = { 1, 2, 15, 1000, 9, 1000 };
    // Clamping alone cannot repair NaN, because comparisons with it are false, so the third depth
    // checks a separate path from the first two.
    s.depths = { 1.7f, -0.2f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.25f, 0.5f };
    f.editor.setState (s);
    EXPECT_TRUE (f.calls.empty());
    const auto got = f.editor.getState();
    EXPECT_EQ (got.depths[0], 1.0f);
    EXPECT_EQ (got.depths[1], 0.0f);
    EXPECT_EQ (got.depths[2], 0.5f); // not a number: the default
    // The control must show the limited depth, not the one passed in: 1.7 became 1.0, which reads
    // 100%.
    EXPECT_EQ (f.editor.getDepthControl (0).getValueText(), "100%");
    EXPECT_EQ (f.editor.getDepthControl (1).getValueText(), "-100%");
    EXPECT_EQ (f.editor.getDepthControl (4).getValueText(), "-50%");
    EXPECT_EQ (got.sources, s.sources);
    // ModWheel to Pan is allowed; a stored destination the rule disables is still shown and active.
    EXPECT_EQ (got.destinations, s.destinations);
    EXPECT_TRUE (f.editor.isRowActive (0));
    EXPECT_FALSE (f.editor.isRowActive (3));
    EXPECT_EQ (f.editor.getSourceBox (0).getText(), "Velocity");
    EXPECT_EQ (f.editor.getDestinationBox (4).getText(), "LFO 1 Depth");
}

TEST (ModulationMatrixEditor, PickingNoneResetsTheRowAndCallsBackOnceInOrder)
{
    MatrixFixture f;
    State s;
    s.sources[2] = 6;
    s.destinations[2] = 2;
    s.depths[2] = 0.9f;
    f.editor.setState (s);
    // Without these two checks the inactive state expected after the pick could also come from a
    // row that had never been active.
    ASSERT_TRUE (f.editor.isRowActive (2));
    ASSERT_TRUE (f.editor.getDepthControl (2).isEnabled());

    f.pickSource (2, 1);
    // Source, destination and depth all change here, yet each callback comes once: the resets that
    // follow from the pick must not report on their own.
    EXPECT_EQ (f.calls, (std::vector<std::string> { "routing", "change" }));
    const auto got = f.editor.getState();
    EXPECT_EQ (got.sources[2], 1);
    EXPECT_EQ (got.destinations[2], 1000);
    EXPECT_EQ (got.depths[2], 0.5f);
    EXPECT_EQ (f.editor.getDepthControl (2).getValueText(), "0%");
    EXPECT_FALSE (f.editor.isRowActive (2));
    EXPECT_FALSE (f.editor.getDepthControl (2).isEnabled());
    EXPECT_EQ (f.editor.getSourceBox (2).findColour (juce::ComboBox::textColourId), juce::Colour (0xFF4D4D4D));

    // Destination picks call both; a depth edit only onChange.
    f.calls.clear();
    // The depth control is enabled only once the row has both a source and a destination, so the
    // two picks come before the typing.
    f.pickSource (0, 5);
    f.pickDestination (0, 3);
    EXPECT_EQ (f.calls, (std::vector<std::string> { "routing", "change", "routing", "change" }));
    f.calls.clear();
    typeIntoValueBox (f.editor.getDepthControl (0), "50");
    EXPECT_EQ (f.calls, (std::vector<std::string> { "change" }));
    EXPECT_EQ (f.editor.getState().depths[0], 0.75f);
    // Refused text leaves the depth alone and does not call back either; calls still holds the one
    // entry from the accepted "50".
    typeIntoValueBox (f.editor.getDepthControl (0), "nan");
    EXPECT_EQ (f.editor.getState().depths[0], 0.75f);
    EXPECT_EQ (f.calls.size(), 1u);
}

TEST (ModulationMatrixEditor, SourceWithoutDestinationKeepsActiveSourceColours)
{
    MatrixFixture f;
    f.editor.setAccentColour (Theme::accentFilter);
    f.pickSource (1, 6);
    EXPECT_FALSE (f.editor.isRowActive (1));
    // The source box is coloured by its own choice, not by isRowActive: it takes the accent at
    // alpha 0x8C although the row does not modulate anything yet.
    EXPECT_EQ (f.editor.getSourceBox (1).findColour (juce::ComboBox::outlineColourId),
               Theme::accentFilter.withAlpha ((juce::uint8) 0x8C));
    EXPECT_EQ (f.editor.getDestinationBox (1).findColour (juce::ComboBox::outlineColourId), juce::Colour (0x94484848));
    // The destination box has to stay usable, as it is where the row gets completed; depth waits
    // until that is done.
    EXPECT_TRUE (f.editor.getDestinationBox (1).isEnabled());
    EXPECT_FALSE (f.editor.getDepthControl (1).isEnabled());
}

TEST (ModulationMatrixEditor, ARouteFromAnUnlistedSourceSurvivesOtherEdits)
{
    MatrixFixture f;
    State s;
    // Neither 100 nor 50 is a source the menu offers. The boxes still show a text made from the
    // id, and getState returns the id itself.
    s.sources = { 100, 50, 1, 1, 1, 1 };
    s.destinations = { 1, 2, 1000, 1000, 1000, 1000 };
    s.depths[0] = 0.8f;
    f.editor.setState (s);
    EXPECT_EQ (f.editor.getSourceBox (0).getText(), "CC 0");
    EXPECT_EQ (f.editor.getSourceBox (1).getText(), "Source 50");
    // For source 100 the routing rules enable no destination but None, so a stored route must be
    // put in place without applying those rules to it.
    EXPECT_EQ (f.editor.getDestinationBox (0).getText(), "Volume");
    EXPECT_EQ (f.editor.getState(), s);

    // The user edits another row: the CC 0 route is still reported as it was.
    f.pickSource (3, 6);
    f.pickDestination (3, 1);
    // Comparing the whole State, with just row 3 altered, also catches an edit that quietly resets
    // rows 0 and 1.
    auto expected = s;
    expected.sources[3] = 6;
    expected.destinations[3] = 1;
    EXPECT_EQ (f.editor.getState(), expected);

    // Withdrawing LFO and keytrack sources keeps it too, and reports no change.
    EXPECT_FALSE (f.editor.setLfoAndKeytrackSourcesEnabled (false));
    // Only listed LFO and keytrack sources are withdrawn; ids 100 and 50 are neither, so no route
    // is lost and the call above returns false.
    EXPECT_EQ (f.editor.getState(), expected);
}

TEST (ModulationMatrixEditor, WithdrawnSourcesAndSlotSwitchesDropRoutesAndSaySo)
{
    MatrixFixture f (filterDestinations);
    State s;
    s.sources = { 3, 6, 6, 10, 1, 1 };
    s.destinations = { 1, 9, 1, 1, 1000, 1000 }; // LFO 2 -> cutoff, ModWheel -> F1 D1, ModWheel -> cutoff
    f.editor.setState (s);
    EXPECT_EQ (f.editor.getDestinationBox (1).getText(), "F1 D1");

    // The cutoff is id 1 in the first slot and id 4 in the second, so row 2 loses its destination
    // and the result is true. Asking for the same slot again changes nothing and gives false.
    EXPECT_TRUE (f.editor.setFilterIndex (1));
    auto got = f.editor.getState();
    EXPECT_EQ (got.destinations[1], 9); // envelope: same id in both slots
    EXPECT_EQ (got.destinations[2], 1000);
    EXPECT_EQ (f.editor.getDestinationBox (1).getText(), "F2 D1");
    EXPECT_FALSE (f.editor.setFilterIndex (1));
    // No callback announces the lost routes. The return value is the one sign of them, so the
    // caller has to act on it.
    EXPECT_TRUE (f.calls.empty());

    // Drum mode: LFO 2 and Key 2 leave, their rows fall back to None.
    EXPECT_TRUE (f.editor.setLfoAndKeytrackSourcesEnabled (false));
    got = f.editor.getState();
    EXPECT_EQ (got.sources[0], 1);
    EXPECT_EQ (got.destinations[0], 1000);
    EXPECT_EQ (got.sources[3], 1);
    // ModWheel is neither an LFO nor a keytrack source, so its row passes through the withdrawal
    // untouched.
    EXPECT_EQ (got.sources[1], 6);
    EXPECT_TRUE (f.calls.empty());

    // A source id the box does not hold, set while LFOs are withdrawn, is kept as a disabled item.
    s.sources[0] = 3;
    f.editor.setState (s);
    EXPECT_EQ (f.editor.getState().sources[0], 1); // LFO 2 is a listed source: not offered, not kept
}

TEST (ModulationMatrixPanel, ScaleReachesTheEditorAndEmptyPanelsPaint)
{
    ModulationMatrixPanel panel (Theme::accentPitch, pitchDestinations);
    EXPECT_EQ (panel.getEditor().getAccentColour(), Theme::accentPitch);
    EXPECT_EQ (panel.getEditor().getGroup(), pitchDestinations);
    panel.setUiScale (3.0f);
    // Scales are limited to 0.5 ... 2, and the limited value is what travels on from the panel to
    // the editor and its depth controls.
    EXPECT_EQ (panel.getUiScale(), 2.0f);
    EXPECT_EQ (panel.getEditor().getUiScale(), 2.0f);
    EXPECT_EQ (panel.getEditor().getDepthControl (0).getUiScale(), 2.0f);
    panel.setUiScale (0.1f);
    EXPECT_EQ (panel.getEditor().getUiScale(), 0.5f);
    // The panel has not been given a size yet. Painting it must get through the empty layout, and
    // the image may be invalid or have no width.
    const auto image = paintSnapshot (panel); // 0 x 0
    EXPECT_FALSE (image.isValid() && image.getWidth() > 0);
    panel.setSize (320, 210);
    EXPECT_EQ (panel.getEditor().getBounds(), panel.getLocalBounds());
}

TEST (ModulationMatrixPanel, SnapshotsOfEachSection)
{
    const juce::Colour accents[] = { Theme::accentAmp, Theme::accentFilter, Theme::accentPitch };
    SnapshotSheet sheet (3, 1, 330, 220, Theme::mainCanvasBg, 1.0f);
    juce::Image first;
    for (int scaleStep = 0; scaleStep < 2; ++scaleStep)
        for (int g = 0; g < 3; ++g)
        {
            // The loop index is cast to the group, so accents must be listed in the order of the
            // enum: amplitude, filter, pitch.
            ModulationMatrixPanel panel (accents[g], (ModulationDestinationGroup) g);
            State s;
            s.sources = { 5, 6, 6, 1, 1, 1 };
            s.destinations = { 1, 3, 1000, 1000, 1000, 1000 };
            s.depths = { 1.0f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f };
            // Destination ids are local to their group, so the same number names different items
            // in different sections.
            if (g == 2)
                s.destinations[1] = 5;
            panel.getEditor().setState (s);
            const int scale = scaleStep + 1;
            // Scale and size grow by the same factor, which keeps the doubled picture in the
            // proportions of the first.
            panel.setUiScale ((float) scale);
            panel.setSize (320 * scale, 210 * scale);
            const auto image = snapshot (panel, std::to_string (g) + "_x" + std::to_string (scale));
            if (scale == 1)
            {
                sheet.add (image, g, 0);
                if (g == 0)
                    first = image;
            }
        }
    sheet.save ("sheet");

    // Two live rows in the accent, the third (source without destination) with grey destination text.
    auto& editorRows = first;
    // Size and scale must match those of the picture kept in first, because the rectangles are
    // used directly as pixel coordinates.
    const auto layout = ModulationMatrixLayout::calculate ({ 0, 0, 320, 210 }, 1.0f);
    const auto frame = layout.rows[2].destination;
    int grey = 0, bright = 0;
    for (int y = frame.getY(); y < frame.getBottom(); ++y)
        for (int x = frame.getX(); x < frame.getRight(); ++x)
        {
            const auto c = argbAt (editorRows, x, y);
            // The exact match counts only pixels fully covered by the text colour, not blended
            // edges. Its brightness is 0x4D / 255 = 0.30, well under the 0.6 limit, so a pixel
            // cannot count as both.
            grey += c == 0xFF4D4D4D ? 1 : 0;
            bright += juce::Colour (c).getBrightness() > 0.6f ? 1 : 0;
        }
    EXPECT_GT (grey, 0);     // "None" in the inactive text colour
    EXPECT_EQ (bright, 0);   // and nothing in the bright active text colour
    // The live row is the control for the check above: unless the same threshold finds bright
    // pixels here, finding none in row 2 would prove nothing.
    const auto live = layout.rows[0].destination;
    int liveBright = 0;
    for (int y = live.getY(); y < live.getBottom(); ++y)
        for (int x = live.getX(); x < live.getRight(); ++x)
            liveBright += juce::Colour (argbAt (editorRows, x, y)).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (liveBright, 0);
}
} // namespace
} // namespace velmora::ui::test
