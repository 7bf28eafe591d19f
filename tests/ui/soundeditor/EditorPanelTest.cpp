/*
 * Checks which areas of the editor panel are visible, clickable and reporting as its modes change.
 * Long scenarios walk one panel through gear, portamento, drum, FX and library modes and compare a
 * snapshot of seven visibility flags after each step, so the order of steps is part of the test.
 * Further tests cover mouse hits on a disabled group, the notification guard, the depth shown by
 * keytrack editors and the routes dropped by drum mode. Callbacks are counted throughout, because
 * changes made by calling the panel's own functions must not come back as state edits.
 */
#include "tests/ui/soundeditor/EditorPanelFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora::ui::test
{
namespace
{
using Mode = EditorPanel::FxViewMode;

// A snapshot of what the panel shows. The defaulted comparison covers all seven flags, so an
// expected view also states what has to be hidden.
struct Shown
{
    bool sections, modulation, table, fx, portamento, gear, subtitle;
    bool operator== (const Shown&) const = default;
};

std::string describe (const Shown& s)
{
    return "sections " + std::to_string (s.sections) + " modulation " + std::to_string (s.modulation) + " table "
           + std::to_string (s.table) + " fx " + std::to_string (s.fx) + " portamento " + std::to_string (s.portamento)
           + " gear " + std::to_string (s.gear) + " subtitle " + std::to_string (s.subtitle);
}

// Adds the snapshot to the shared fixture, for the tests that are about views.
struct EditorPanelView : EditorPanelFixture
{
    Shown shown()
    {
        // Every control of the three rows follows its section.
        bool sections = true;
        // The result is true only if all nine components are visible, three from each section. The
        // casts give the inner braced list a single element type, which a range-for needs.
        for (auto* section : { &amp(), &filter(), &pitch() })
            for (juce::Component* c : { (juce::Component*) section->getKnob (0), (juce::Component*) section->getEnvelopePanel(),
                                        (juce::Component*) section->getMatrixPanel() })
                sections = sections && c->isVisible();
        // Filled by position, and all fields are bool, so a swapped pair would compile and compare
        // the wrong areas. isVisible reads a component's own flag, so the result does not depend
        // on whether its parents are showing.
        return { sections,
                 panel.getModulationPanel().isVisible(),
                 panel.getRegionEditTable().isVisible(),
                 panel.getFxRackPanel().isVisible(),
                 panel.getPortamentoPanel().isVisible(),
                 panel.getGearButton().isVisible(),
                 panel.isSubtitleShown() };
    }
};

// The flags follow the field order of Shown. Drum rows differ from the main content in the
// modulation area alone, and the FX view hides the gear and the subtitle too.
constexpr Shown mainContent{ true, true, false, false, false, true, true };
constexpr Shown regionTable{ false, false, true, false, false, true, true };
constexpr Shown portamentoPage{ false, false, false, false, true, false, true };
constexpr Shown drumRows{ true, false, false, false, false, true, true };
constexpr Shown fxView{ false, false, false, true, false, false, false };
} // namespace

TEST_F (EditorPanelView, EveryViewChangeFollowsTheVisibilityRulesAndReportsOnce)
{
    // Stops here on a wrong start, since the steps build on this view.
    ASSERT_EQ (shown(), mainContent);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        Shown expected;
    };
    // Each step starts from the view the previous one left, so steps can't be reordered or removed
    // on their own. The kept portamento request, for instance, needs the drum mode step before it,
    // and the table returns after FX because the gear was switched on earlier.
    const std::vector<Step> steps{
        { "gear on", [this] { clickCentre (panel.getGearButton()); }, regionTable },
        { "portamento requested closes the table", [this] { panel.setPortamentoEditorVisible (true); }, portamentoPage },
        { "back to the rows", [this] { panel.showMainEditorContent(); }, mainContent },
        { "portamento requested in drum mode",
          [this]
          {
              // Drum mode comes first, so the request arrives while the page can't be shown. The
              // panel has to remember it for the next step.
              panel.setDrumModeActive (true);
              panel.setPortamentoEditorVisible (true);
          },
          drumRows },
        { "drum mode ends: the kept request shows", [this] { panel.setDrumModeActive (false); }, portamentoPage },
        { "send FX leaves the portamento page", [this] { panel.setFxViewMode (Mode::sendFx); }, fxView },
        { "main again", [this] { panel.showMainEditorContent(); }, mainContent },
        { "gear on again", [this] { clickCentre (panel.getGearButton()); }, regionTable },
        { "group FX hides the table", [this] { panel.setFxViewMode (Mode::groupFx); }, fxView },
        { "FX closed: the table is back", [this] { panel.setFxViewMode (Mode::main); }, regionTable },
        { "gear off", [this] { clickCentre (panel.getGearButton()); }, mainContent },
        { "library browser", [this] { panel.setLibraryViewActive (true); },
          Shown{ true, true, false, false, false, false, false } },
        { "library closed", [this] { panel.setLibraryViewActive (false); }, mainContent },
    };
    for (const auto& step : steps)
    {
        const auto before = visibilityChanges;
        step.act();
        EXPECT_EQ (shown(), step.expected) << step.what << ": " << describe (shown());
        // A lower bound, because a step may make more than one call, as the drum mode step does.
        EXPECT_GE (visibilityChanges, before + 1) << step.what;
    }

    // An FX mode picks its rack; asking for the shown mode again changes and reports nothing.
    for (const auto& [mode, rack] : { std::pair{ Mode::sendFx, fx::RackType::send }, std::pair{ Mode::masterFx, fx::RackType::master },
                                      std::pair{ Mode::groupFx, fx::RackType::group } })
    {
        // Group FX has to stay last in the list: the check after the loop asks for the mode that
        // is already showing.
        panel.setFxViewMode (mode);
        EXPECT_EQ (panel.getFxRackPanel().getRackType(), rack);
    }
    const auto before = visibilityChanges;
    panel.setFxViewMode (Mode::groupFx);
    EXPECT_EQ (visibilityChanges, before);
}

TEST_F (EditorPanelView, TheGearStaysUsableOnADisabledGroupAndTheFxViewsWhateverTheGroup)
{
    // getComponentAt finds nothing in an invisible component, so both have to be visible before
    // hits can be tested.
    parent.setVisible (true);
    panel.setVisible (true);
    auto& knob = *amp().getKnob (0);
    // Bounds are relative to the direct parent, so that parent's position is added once. This is
    // enough for a component whose parent is a direct child of the fixture's parent.
    const auto hitAt = [this] (juce::Component& c) { return parent.getComponentAt (c.getBounds().getCentre() + c.getParentComponent()->getPosition()); };
    // The hit may be a child inside the component, which counts as well. A null hit counts as a
    // miss.
    const auto lands = [] (juce::Component* hit, juce::Component& c) { return hit == &c || c.isParentOf (hit); };

    // Shows that the knob can be hit at first. Without this, the miss after disabling the group
    // would prove nothing.
    ASSERT_TRUE (lands (hitAt (knob), knob));
    panel.setGroupEnabled (false);
    EXPECT_FALSE (lands (hitAt (knob), knob)) << "a disabled group ignores its rows";
    EXPECT_FALSE (lands (parent.getComponentAt (panel.getModulationPanel().getBounds().getCentre()), panel.getLfoSwitcherPanel()));
    EXPECT_TRUE (lands (hitAt (panel.getGearButton()), panel.getGearButton()));

    clickCentre (panel.getGearButton());
    EXPECT_TRUE (panel.isRegionEditorShown());
    EXPECT_TRUE (panel.getRegionEditTable().isVisible());

    // The group is still disabled here, so the hit on the rack shows that the FX view does not
    // depend on it.
    panel.setFxViewMode (Mode::sendFx);
    auto& rack = panel.getFxRackPanel();
    EXPECT_TRUE (lands (hitAt (rack), rack)) << "the FX views stay usable";

    panel.setFxViewMode (Mode::main);
    // Undoes the disabled group and the open table, so that the last check depends on drum mode
    // alone.
    panel.setGroupEnabled (true);
    panel.showMainEditorContent();
    EXPECT_TRUE (lands (hitAt (knob), knob));
    panel.setDrumModeActive (true);
    EXPECT_FALSE (lands (parent.getComponentAt (panel.getModulationPanel().getBounds().getCentre()), panel.getLfoSwitcherPanel()))
        << "no modulators in drum mode";
}

TEST_F (EditorPanelFixture, SelectorsSwitchEditorsEvenUnderTheGuardButReportOnlyOutsideIt)
{
    auto& lfos = panel.getLfoToggles();
    clickCentre (lfos.getButton (2));
    EXPECT_EQ (panel.getLfoSwitcherPanel().getActiveLfo(), 2);
    EXPECT_EQ (stateChanges, 1);
    EXPECT_EQ (panel.getState().lfoColumnSelection, 2);

    {
        // Two clicks fall under the guard. Both editors switch, while the counter stays at 1 even
        // after the guard is gone.
        const auto hold = panel.holdNotifications();
        clickCentre (lfos.getButton (4));
        clickCentre (panel.getKeytrackToggles().getButton (1));
    }
    EXPECT_EQ (panel.getLfoSwitcherPanel().getActiveLfo(), 4);
    EXPECT_EQ (panel.getKeytrackPanel().getActiveKeytrack(), 1);
    EXPECT_EQ (stateChanges, 1);

    // The next click raises the count by exactly one, so the reports suppressed before are not
    // made up for later.
    clickCentre (panel.getKeytrackToggles().getButton (2));
    EXPECT_EQ (panel.getKeytrackPanel().getActiveKeytrack(), 2);
    EXPECT_EQ (stateChanges, 2);
}

TEST (EditorPanelKeytrackDepth, SumsTheRoutesOfItsSourceThatReachADestination)
{
    constexpr int key2 = 10, lfo1 = 2, cutoff = 1, none = ModulationMatrixEditorState::noDestination;
    struct Case
    {
        const char* what;
        std::vector<std::tuple<int, int, float>> routes; // source, destination, depth
        float expected;
    };
    // Each counted depth d becomes 2d - 1, and the sum is limited to -1 ... 1. Depths 1.0 and 0.75
    // give 1 + 0.5 = 1.5, limited to 1, and 0.25 alone gives -0.5. A middle depth of 0.5 therefore
    // adds nothing.
    const std::vector<Case> cases{
        { "no routes", {}, 0.0f },
        { "1.0 and 0.75 add up past the top", { { key2, cutoff, 1.0f }, { key2, cutoff, 0.75f } }, 1.0f },
        { "a route to none does not count", { { key2, cutoff, 0.75f }, { key2, none, 1.0f } }, 0.5f },
        { "another source does not count", { { lfo1, cutoff, 1.0f }, { key2, cutoff, 0.25f } }, -0.5f },
        { "depth 0 is full negative, two clamp at -1", { { key2, cutoff, 0.0f }, { key2, cutoff, 0.0f } }, -1.0f },
        { "depths outside 0..1 count as their limit", { { key2, cutoff, 3.0f } }, 1.0f },
        { "opposite depths cancel", { { key2, cutoff, 0.9f }, { key2, cutoff, 0.1f } }, 0.0f },
    };
    for (const auto& c : cases)
    {
        ModulationMatrixEditorState matrix;
        // Routes fill the matrix from row 0 and the other rows keep their defaults, which add
        // nothing, as the case without routes shows. A case must not list more routes than the
        // matrix has rows.
        for (size_t i = 0; i < c.routes.size(); ++i)
            std::tie (matrix.sources[i], matrix.destinations[i], matrix.depths[i]) = c.routes[i];
        // A tolerance is needed because 0.9 and 0.1 are not exact in binary, so their sum may miss
        // zero by a rounding error.
        EXPECT_NEAR (EditorPanel::keytrackVisualDepth (matrix, key2), c.expected, 1e-6f) << c.what;
    }
}

TEST_F (EditorPanelFixture, EachKeytrackShowsTheRoutingOfItsOwnSection)
{
    auto st = panel.getState();
    st.filterMatrices[0].sources[0] = 10; // keytrack 2
    st.filterMatrices[0].destinations[0] = 1; // cutoff
    st.filterMatrices[0].depths[0] = 1.0f;
    st.filterMatrices[0].sources[1] = 10;
    st.filterMatrices[0].destinations[1] = 1;
    st.filterMatrices[0].depths[1] = 0.75f;
    st.ampMatrix.sources[1] = 10; // keytrack 2 in another section: not keytrack 2's tilt
    st.ampMatrix.destinations[1] = 1;
    // Depth 0 would count as -1 and pull the filter's 1 + 0.5 down to 0.5. The expected 1.0
    // therefore shows that this route is left out.
    st.ampMatrix.depths[1] = 0.0f;
    panel.setState (st);
    EXPECT_FLOAT_EQ (panel.getKeytrackPanel().getEditor (1)->getVisualDepth(), 1.0f);
    EXPECT_FLOAT_EQ (panel.getKeytrackPanel().getEditor (0)->getVisualDepth(), 0.0f);
    EXPECT_EQ (stateChanges, 0);
}

TEST_F (EditorPanelFixture, DrumModeReportsDroppedRoutesOnceAndRestrictsTheRows)
{
    auto st = panel.getState();
    st.ampMatrix.sources[2] = 2; // LFO 1 to volume
    st.ampMatrix.destinations[2] = 1;
    panel.setState (st);

    // The return value says whether routes were dropped, not whether the mode changed. The caller
    // has to use it, as the state callback stays silent.
    EXPECT_TRUE (panel.setDrumModeActive (true));
    // The route is removed from the state rather than hidden, so leaving drum mode does not
    // restore it and entering again has nothing to drop.
    EXPECT_EQ (panel.getState().ampMatrix.sources[2], ModulationMatrixEditorState::noSource);
    EXPECT_TRUE (amp().isModeRestricted() && filter().isModeRestricted() && pitch().isModeRestricted());
    EXPECT_FALSE (panel.setDrumModeActive (true)) << "no change, nothing dropped";
    EXPECT_FALSE (panel.setDrumModeActive (false));
    EXPECT_FALSE (amp().isModeRestricted());
    EXPECT_FALSE (panel.setDrumModeActive (true)) << "no LFO routes left to drop";
    EXPECT_EQ (stateChanges, 0);
}

TEST_F (EditorPanelFixture, ChildReportsArePassedOnUnchangedAlsoWhileStateIsPushed)
{
    std::vector<int> selectedRegions;
    std::vector<PortamentoControlState> portamento;
    std::vector<int> selectedKeyLows;
    panel.onRegionSelected = [&] (const RegionEditState& row)
    {
        selectedRegions.push_back (row.regionIndex);
        selectedKeyLows.push_back (row.keyLow);
    };
    panel.onPortamentoStateChanged = [&] (const PortamentoControlState& s) { portamento.push_back (s); };

    // Two rows share region 7 and differ in their low key, 10 and 20, which is how the test can
    // tell which of them was reported.
    std::vector<RegionEditState> rows (3);
    rows[0].regionIndex = 4;
    rows[1].regionIndex = 7;
    rows[2].regionIndex = 7;
    rows[1].keyLow = 10;
    rows[2].keyLow = 20;
    for (auto& row : rows)
        row.samplePath = "/s/" + juce::String (row.regionIndex) + ".wav";
    panel.getRegionEditTable().setRows (rows);

    panel.selectRegionByIndex (7);
    ASSERT_EQ (selectedRegions, std::vector<int> ({ 7 }));
    EXPECT_EQ (selectedKeyLows, std::vector<int> ({ 10 })) << "the first row of the region";
    // No row has this index, so nothing is selected and the callback is not called a second time.
    panel.selectRegionByIndex (99);
    EXPECT_EQ (selectedRegions.size(), 1u);

    panel.setPortamentoEditorVisible (true);
    {
        // The guard holds back the panel's own state reports but not those of the portamento
        // controls, which still arrive while it is alive.
        const auto hold = panel.holdNotifications();
        clickCentre (panel.getPortamentoPanel().getScaledButton());
    }
    ASSERT_EQ (portamento.size(), 1u);
    EXPECT_EQ (portamento[0].mode, 2);
    EXPECT_EQ (stateChanges, 0);
}

TEST_F (EditorPanelFixture, ThePortamentoPageIsActiveOnlyForAnEnabledToneGroup)
{
    auto& page = panel.getPortamentoPanel();
    EXPECT_TRUE (page.isContentActive());
    panel.setGroupEnabled (false);
    EXPECT_FALSE (page.isContentActive());
    // The group is enabled again before drum mode starts, so the next inactive result can come
    // from drum mode alone.
    panel.setGroupEnabled (true);
    panel.setDrumModeActive (true);
    EXPECT_FALSE (page.isContentActive());
    panel.setDrumModeActive (false);
    EXPECT_TRUE (page.isContentActive());
}
} // namespace velmora::ui::test
