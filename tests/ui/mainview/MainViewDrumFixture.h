#pragma once

#include "tests/ui/support/MainViewFakes.h"
#include "ui/kit/NumericKnobGestureState.h"

#include <initializer_list>

namespace velmora::test
{
/** Region references by row number (rows made here carry no block index, so a row answers for its own
    position). */
inline std::vector<RegionRef> refs (std::initializer_list<int> rows)
{
    std::vector<RegionRef> r;
    for (const auto row : rows)
        r.push_back (RegionRef{ (std::uint32_t) row });
    return r;
}

inline RoundRobinLane lane (RoundRobinKind kind, int position, std::initializer_list<int> rows)
{
    RoundRobinLane l;
    l.kind = kind;
    l.position = position;
    l.regions = refs (rows);
    return l;
}

inline DrumLayerStructure layer (std::initializer_list<int> rows, std::vector<RoundRobinLane> lanes = {},
                                 const juce::String& name = {})
{
    DrumLayerStructure l;
    l.name = name;
    l.regions = refs (rows);
    l.lanes = std::move (lanes);
    return l;
}

inline DrumNoteStructure drumNote (int note, std::vector<DrumLayerStructure> layers)
{
    DrumNoteStructure n;
    n.note = n.keyCenter = n.keyLow = n.keyHigh = note;
    n.layers = std::move (layers);
    return n;
}

/** A structure with the given number of plain region rows, each row numbered by its position. */
inline InstrumentStructure withRows (InstrumentPlaybackMode mode, int rowCount)
{
    InstrumentStructure s;
    s.mode = mode;
    for (int i = 0; i < rowCount; ++i)
    {
        RegionEditState row;
        row.regionIndex = i;
        row.name = "r" + juce::String (i);
        s.regions.push_back (row);
    }
    return s;
}

inline std::vector<int> regionIndices (const std::vector<RegionEditState>& rows)
{
    std::vector<int> indices;
    for (const auto& row : rows)
        indices.push_back (row.regionIndex);
    return indices;
}

/** A main view over the fakes that took a drum structure (and so is in drum mode). */
struct DrumFixture : MainViewFixture
{
    std::vector<std::vector<RegionEditState>> sentRows;

    explicit DrumFixture (const InstrumentStructure& drums)
    {
        make();
        state->onRegionEditStatesChanged = [this] (const std::vector<RegionEditState>& rows) { sentRows.push_back (rows); };
        state->setImportedInstrumentStructure (drums);
    }
    ui::MainViewEditState& s() { return *state; }
    RegionEditState& row (int i) { return state->instrumentStructure.regions[(size_t) i]; }

    /** Focuses a note and selects layers as the layer strip would. */
    void selectLayers (int note, std::vector<int> layers, int focused)
    {
        state->handleDrumNotesSelected (note, { note });
        state->selectedDrumLayers = std::move (layers);
        state->focusedDrumLayer = focused;
    }
};

/** The fake groups panel builds one row per tone group of each structure it is given (this one first),
    the first row focused and selected. */
inline void showToneRows (MainViewFixture& f, const InstrumentStructure& structure)
{
    f.groups.onSetToneStructure = [&f] (const InstrumentStructure& st)
    {
        f.groups.rows.clear();
        for (const auto& g : st.toneGroups)
            f.groups.rows.push_back (groupRow (g.sourceIndex, g.name));
    };
    f.groups.onSetToneStructure (structure);
    f.groups.focusedRow = 0;
    f.groups.selectedRows = { 0 };
}

/** Two tone groups over four rows: A holds rows 0 and 1, B rows 2 and 3. */
inline InstrumentStructure twoToneGroups()
{
    auto structure = withRows (InstrumentPlaybackMode::tone, 4);
    auto a = toneGroup (1, "A");
    a.regions = refs ({ 0, 1 });
    auto b = toneGroup (2, "B");
    b.regions = refs ({ 2, 3 });
    structure.toneGroups = { a, b };
    return structure;
}

/** Holds a relative knob drag for the scope. */
struct ScopedRelativeDrag
{
    ScopedRelativeDrag() { ui::numericKnobGestureState() = { true, true }; }
    ~ScopedRelativeDrag() { ui::numericKnobGestureState() = {}; }
};
} // namespace velmora::test
