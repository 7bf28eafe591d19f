/*
 * Pushes whole states and mixed flags into an editor panel and checks what it hands back, what its
 * controls show and how often it reports a change. Two tables carry the flag test: flagAt turns a
 * flag number into a field of the record, expectedControl turns the same number into a control
 * name, and mixedControls reads the names actually marked. The three agree by number and by exact
 * spelling, so they have to change together. The other tests compare getState with what setState
 * was given, and read the fixture's counter to tell user edits, which report, from pushed state,
 * which does not.
 */
#include "tests/ui/soundeditor/EditorPanelFixture.h"
#include "tests/ui/support/MessagePump.h"

#include <set>
#include <string>

namespace velmora::ui::test
{
namespace
{
using State = EditorPanel::State;
using Mixed = EditorPanel::MixedValueState;

/** The selection flags by their number in the main view's comparison (0 ... 90). Numbers 2 ... 7
    compare values this panel does not show, and the record carries no flag for them. */
bool* flagAt (Mixed& m, int i)
{
    const auto slot = [&] (int k) -> EditorPanelFilterSlotFlags& { return m.filterSlots[(size_t) k]; };
    switch (i)
    {
        case 0: return &m.volumeDb;
        case 1: return &m.pan;
        case 8: return &m.pitchCoarse;
        case 9: return &m.pitchFine;
        case 10: return &m.pitchEnvelopeDepth;
        case 11: return &m.ampDelay;
        case 74: return &m.pitchKeytrackCentsPerKey;
        case 75: return &m.sustainPedalEnabled;
        default: break;
    }
    // Five flags per filter slot: 12 to 16 belong to the first slot, 17 to 21 to the second. Flag
    // 17 gives (17 - 12) / 5 = 1 and (17 - 12) % 5 = 0, the cutoff of the second slot.
    if (i >= 12 && i <= 21)
    {
        auto& s = slot ((i - 12) / 5);
        // The order here is the flag numbering itself. expectedControl relies on the first three
        // entries being the ones shown by knobs 0 to 2.
        bool* fields[] = { &s.cutoff, &s.resonance, &s.depth, &s.slope, &s.mode };
        return fields[(i - 12) % 5];
    }
    if (i >= 22 && i <= 28)
        return &m.ampEnvelope[(size_t) (i - 22)];
    // Seven flags per filter envelope. Flag 35 is the last control of the first envelope, flag 36
    // gives 7 / 7 = 1 and 7 % 7 = 0, the first control of the second.
    if (i >= 29 && i <= 42)
        return &m.filterEnvelopes[(size_t) (i - 29) / 7][(size_t) (i - 29) % 7];
    if (i >= 43 && i <= 49)
        return &m.pitchEnvelope[(size_t) (i - 43)];
    if (i >= 50 && i <= 55)
        return &m.ampMatrixDepths[(size_t) (i - 50)];
    // Six rows per filter matrix, so flag 61 is row 5 of the first matrix and flag 62 is row 0 of
    // the second.
    if (i >= 56 && i <= 67)
        return &m.filterMatrixDepths[(size_t) (i - 56) / 6][(size_t) (i - 56) % 6];
    if (i >= 68 && i <= 73)
        return &m.pitchMatrixDepths[(size_t) (i - 68)];
    // Three flags per LFO. The last one, 90, gives 14 / 3 = 4 and 14 % 3 = 2, the attack of the
    // fifth LFO.
    if (i >= 76 && i <= 90)
    {
        auto& lfo = m.lfos[(size_t) (i - 76) / 3];
        bool* fields[] = { &lfo.rate, &lfo.delay, &lfo.attack };
        return fields[(i - 76) % 3];
    }
    // Numbers 2 to 7 end here, as does a number outside 0 to 90. The caller checks that a null
    // comes from 2 to 7, so a range left out above fails the test instead of being skipped.
    return nullptr;
}

/** The control flag i must mark with filter slot `shown` in the row; empty for none. */
std::string expectedControl (int i, int shown)
{
    // The names built here are compared as strings with those from mixedControls, so a changed
    // prefix or space on one side alone makes the test fail.
    const auto n = [] (const char* name, int k) { return std::string (name) + std::to_string (k); };
    switch (i)
    {
        case 0: return "amp knob0";
        case 1: return "amp knob1";
        case 11: return "amp knob2";
        case 8: return "pitch knob0";
        case 9: return "pitch knob1";
        case 10: return "pitch knob2";
        case 74: return "pitch track";
        case 75: return "amp sustain";
        default: break;
    }
    // Both filter slots share one set of controls, so a flag marks something only while its own
    // slot is shown. Integer division gives the slot: for flag 40, (40 - 29) / 7 = 1.
    const auto filterSlotOf = [] (int first, int size, int index) { return (index - first) / size; };
    if (i >= 12 && i <= 21)
    {
        const auto entry = (i - 12) % 5;
        // Slope and type are toggles without a mixed look.
        return filterSlotOf (12, 5, i) == shown && entry < 3 ? n ("filter knob", entry) : "";
    }
    if (i >= 22 && i <= 28)
        return n ("amp env", i - 22);
    if (i >= 29 && i <= 42)
        return filterSlotOf (29, 7, i) == shown ? n ("filter env", (i - 29) % 7) : "";
    if (i >= 43 && i <= 49)
        return n ("pitch env", i - 43);
    if (i >= 50 && i <= 55)
        return n ("amp row", i - 50);
    if (i >= 56 && i <= 67)
        return filterSlotOf (56, 6, i) == shown ? n ("filter row", (i - 56) % 6) : "";
    if (i >= 68 && i <= 73)
        return n ("pitch row", i - 68);
    if (i >= 76 && i <= 90)
    {
        // The leading space separates the word from the number that n puts directly after "lfo":
        // flag 80 gives 4 / 3 = 1 and 4 % 3 = 1, so "lfo1 delay".
        const char* boxes[] = { " rate", " delay", " attack" };
        return n ("lfo", (i - 76) / 3) + boxes[(i - 76) % 3];
    }
    return {};
}

/** Every control of the panel that can show the mixed look, by name, that shows it now. */
std::set<std::string> mixedControls (EditorPanel& panel)
{
    // Collecting all marked names, rather than asking one control, lets the caller notice a mark
    // that should not be there as well as one that is absent.
    std::set<std::string> mixed;
    const auto note = [&] (bool isMixed, const std::string& name)
    {
        if (isMixed)
            mixed.insert (name);
    };
    const std::pair<const char*, EditorSection::Type> sections[] = { { "amp", EditorSection::Type::amp },
                                                                     { "filter", EditorSection::Type::filter },
                                                                     { "pitch", EditorSection::Type::pitch } };
    for (const auto& [name, type] : sections)
    {
        auto& section = panel.getSection (type);
        const std::string prefix (name);
        for (int k = 0; k < 3; ++k)
            note (section.getKnob (k)->isMixedValue(), prefix + " knob" + std::to_string (k));
        for (int k = 0; k < EnvelopeEditor::numControls; ++k)
            note (section.getEnvelopePanel()->getEnvelopeEditor().getControl (k).isMixed(), prefix + " env" + std::to_string (k));
        for (int r = 0; r < ModulationMatrixEditor::numRows; ++r)
            note (section.getMatrixPanel()->getEditor().getDepthControl (r).isMixed(), prefix + " row" + std::to_string (r));
        // The track control and the sustain box may be null, depending on the section, and are
        // then left out of the set.
        if (auto* track = section.getPitchTrackControl())
            note (track->isMixed(), prefix + " track");
        if (section.getSustainBox() != nullptr)
            note (section.isSustainMixed(), prefix + " sustain");
    }
    for (int i = 0; i < LfoSwitcherPanel::numLfos; ++i)
    {
        auto& lfo = panel.getLfoSwitcherPanel().getLfoEditor (i);
        const auto prefix = "lfo" + std::to_string (i);
        note (lfo.getRateBox().isMixed(), prefix + " rate");
        note (lfo.getDelayBox().isMixed(), prefix + " delay");
        note (lfo.getAttackBox().isMixed(), prefix + " attack");
    }
    return mixed;
}
} // namespace

TEST_F (EditorPanelFixture, ANewPanelReportsTheDefaultsOfEverySlot)
{
    const auto st = panel.getState();
    for (const auto& slot : st.filterSlots)
        EXPECT_EQ (slot, EditorPanelFilterSlot{});
    for (const auto& shape : st.filterShapes)
        EXPECT_EQ (shape, EnvelopeEditorShape{});
    for (const auto& matrix : st.filterMatrices)
        EXPECT_EQ (matrix, ModulationMatrixEditorState{});
    EXPECT_EQ (st.selectedFilter, 0);
    EXPECT_EQ (st.pitchKeytrackCentsPerKey, 100);
    EXPECT_EQ (st.lfos[0], LfoEditorState{});
    EXPECT_EQ (st.keytracks[2], KeytrackEditorState{});
    EXPECT_EQ (st.ampMatrix, EditorPanelState::makeDefaultAmpMatrix());
    EXPECT_EQ (filter().getEnvelopePanel()->getCornerLabel(), "SVF");
    // Delivers pending messages first. A report posted asynchronously while the panel was built
    // would otherwise arrive after the count was read and go unnoticed.
    pumpMessages();
    EXPECT_EQ (stateChanges, 0) << "no child reports its initial values later";
}

TEST_F (EditorPanelFixture, AStateRoundTripsWithoutCallbacks)
{
    State st;
    st.volumeDb = -12.5;
    st.pan = 30.0;
    st.ampDelay = 0.25;
    st.pitchCoarse = -7.0;
    st.pitchFine = 15.0;
    st.pitchEnvelopeDepth = 2.5;
    // The two slots get different values, so that swapping them, or writing the shown one over the
    // other, breaks the comparison below.
    st.filterSlots[0] = { 800.0, 4.0, 50.0, 24.0, 1.0 };
    st.filterSlots[1] = { 3000.0, 2.0, -20.0, 12.0, 2.0 };
    st.ampShape.attack = 0.5f;
    st.filterShapes[1].release = 2.0f;
    st.pitchShape.decay1 = 1.0f;
    st.pitchMatrix.sources[0] = 5;
    st.pitchMatrix.destinations[0] = 1; // pitch
    st.pitchMatrix.depths[0] = 0.8f;
    st.pitchKeytrackCentsPerKey = 50;
    st.sustainPedalEnabled = false;
    st.lfos[3].rate = 2.5f;
    st.keytracks[1].centerNote = 40.0f / 127.0f;
    // Only the column selections are set here. The panel derives the shown editors from them,
    // which is why the expected state is adjusted before it is compared.
    st.lfoColumnSelection = 3;
    st.keytrackColumnSelection = 1;
    st.ampEnvelopeMixed = true;

    panel.setState (st);
    auto back = panel.getState();
    EXPECT_EQ (stateChanges, 0);
    // The shown indices follow the selectors.
    st.selectedLfo = 3;
    st.selectedKeytrack = 1;
    EXPECT_EQ (back, st);
    EXPECT_EQ (panel.getLfoSwitcherPanel().getActiveLfo(), 3);
}

TEST_F (EditorPanelFixture, AnEditInOneFilterSlotSurvivesASwitchToTheOtherAndBack)
{
    auto& slots = *filter().getSlotToggles();
    // A synchronous notification runs the listeners inside this call, so the counter can be read
    // on the next line without pumping messages.
    filter().getKnob (0)->setValueInternal (1234.0, juce::sendNotificationSync);
    EXPECT_EQ (stateChanges, 1);

    clickCentre (slots.getButton (1));
    EXPECT_EQ (stateChanges, 2) << "a slot switch reports once";
    EXPECT_EQ (panel.getActiveFilterSlot(), 1);
    EXPECT_EQ (filter().getEnvelopePanel()->getCornerLabel(), "Ladder");
    // The same knob now shows the second slot, whose cutoff was not edited. The 1234 has to live
    // on in the stored state of the first slot, as the next checks confirm.
    EXPECT_DOUBLE_EQ (filter().getKnob (0)->getValue(), 20000.0);
    auto st = panel.getState();
    EXPECT_DOUBLE_EQ (st.filterSlots[0].cutoff, 1234.0);
    EXPECT_EQ (st.selectedFilter, 1);
    EXPECT_EQ (filter().getMatrixPanel()->getEditor().getFilterIndex(), 1);

    clickCentre (slots.getButton (0));
    EXPECT_DOUBLE_EQ (filter().getKnob (0)->getValue(), 1234.0);
    EXPECT_EQ (filter().getEnvelopePanel()->getCornerLabel(), "SVF");
    EXPECT_EQ (stateChanges, 3);

    {
        // The guard lasts to the end of this block. The checks come after it, so they also show
        // that the switch itself took place and that releasing the guard does not deliver a
        // held-back report.
        const auto hold = panel.holdNotifications();
        clickCentre (slots.getButton (1));
    }
    EXPECT_EQ (panel.getActiveFilterSlot(), 1);
    EXPECT_EQ (stateChanges, 3) << "nothing under the guard";
}

TEST_F (EditorPanelFixture, OutOfRangeFieldsAreLimitedWhenShown)
{
    struct Case
    {
        const char* what;
        std::function<void (State&)> set;
        std::function<void()> check;
    };
    // All cases run on the same panel in this order. Slot -1 comes after slot 5, so the panel
    // really has to move back from the second slot to pass.
    const std::vector<Case> cases{
        { "slot 5 shows the second slot", [] (State& s) { s.selectedFilter = 5; },
          [this]
          {
              EXPECT_EQ (panel.getActiveFilterSlot(), 1);
              EXPECT_EQ (filter().getEnvelopePanel()->getCornerLabel(), "Ladder");
          } },
        { "slot -1 shows the first", [] (State& s) { s.selectedFilter = -1; },
          [this]
          {
              EXPECT_EQ (panel.getActiveFilterSlot(), 0);
              EXPECT_EQ (filter().getEnvelopePanel()->getCornerLabel(), "SVF");
          } },
        { "pitch track 250 is 200", [] (State& s) { s.pitchKeytrackCentsPerKey = 250; },
          [this] { EXPECT_EQ (panel.getState().pitchKeytrackCentsPerKey, 200); } },
        { "pitch track -5 is 0", [] (State& s) { s.pitchKeytrackCentsPerKey = -5; },
          [this] { EXPECT_EQ (panel.getState().pitchKeytrackCentsPerKey, 0); } },
        { "LFO 7 selects the fifth whatever the shown index says",
          [] (State& s)
          {
              // The two indices disagree on purpose. 7 is limited to 4, the last of five LFOs,
              // while following the shown index would give 1.
              s.lfoColumnSelection = 7;
              s.selectedLfo = 1;
          },
          [this]
          {
              EXPECT_EQ (panel.getLfoToggles().getSelectedIndex(), 4);
              EXPECT_EQ (panel.getLfoSwitcherPanel().getActiveLfo(), 4);
          } },
        { "keytrack -3 selects the first",
          [] (State& s)
          {
              // -3 is limited to 0. Had the shown index been followed, the active keytrack would
              // be 2.
              s.keytrackColumnSelection = -3;
              s.selectedKeytrack = 2;
          },
          [this] { EXPECT_EQ (panel.getKeytrackPanel().getActiveKeytrack(), 0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh state per case keeps an out-of-range value of one case from reaching the next.
        State st;
        c.set (st);
        panel.setState (st);
        c.check();
    }
    EXPECT_EQ (stateChanges, 0);
}

TEST_F (EditorPanelFixture, EachMixedFlagMarksExactlyItsControlForTheShownSlot)
{
    for (const int shown : { 0, 1 })
    {
        State st;
        st.selectedFilter = shown;
        panel.setState (st);
        for (int i = 0; i <= 90; ++i)
        {
            // A fresh record holds one raised flag per pass. As the panel is reused, the pass also
            // requires the mark of the previous flag to be cleared, or the set would hold two
            // names.
            Mixed mixed;
            auto* flag = flagAt (mixed, i);
            if (flag == nullptr)
            {
                EXPECT_TRUE (i >= 2 && i <= 7) << "flag " << i;
                continue;
            }
            *flag = true;
            panel.setMixedValueState (mixed);
            const auto expected = expectedControl (i, shown);
            const auto marked = mixedControls (panel);
            // An empty name stands for no marked control and becomes an empty set, not a set
            // holding an empty string. Flag 17 expects nothing with slot 0 shown and "filter
            // knob0" with slot 1.
            EXPECT_EQ (marked, expected.empty() ? std::set<std::string>{} : std::set<std::string>{ expected })
                << "flag " << i << " with slot " << shown;
        }
    }
}

TEST_F (EditorPanelFixture, ASlotSwitchShowsTheKeptFlagsOfTheNewSlot)
{
    Mixed mixed;
    mixed.filterSlots[1].cutoff = true; // flag 17
    // The first slot is showing, so the flag of the second is stored without a visible mark until
    // the slot is switched.
    panel.setMixedValueState (mixed);
    EXPECT_FALSE (filter().getKnob (0)->isMixedValue());

    clickCentre (filter().getSlotToggles()->getButton (1));
    EXPECT_TRUE (filter().getKnob (0)->isMixedValue());

    // setState leaves the flags as they are; the owner sets them after it.
    State st;
    // The mark outlives this call. Code that pushes a new state therefore has to push the matching
    // flags afterwards, or the controls keep the old marks.
    panel.setState (st);
    EXPECT_TRUE (filter().getKnob (0)->isMixedValue());
}
} // namespace velmora::ui::test
