/*
 * Builds the three tables behind merging and mixed-value comparison: panel fields, envelope shape
 * fields and matrix route fields. Each row joins a name, a storage type, a merge rule and bounds
 * to an accessor that turns a record into the address of one of its fields. The accessors hold
 * only indices and member pointers, never a record, so one row serves every record of its kind.
 * Each table is built on the first call of its getter and shared from then on.
 */
#include "ui/models/EditorStateFields.h"

namespace velmora::ui
{
namespace
{
using Type = EditorFieldType;
using Merge = EditorFieldMerge;

// The accessor returns a void pointer, so the type tag alone decides how the descriptor reads and
// writes the field. A tag that does not match the member's real type still compiles but touches
// the wrong bytes: real64 needs a double, real32 a float, integer an int.
template <typename Descriptor, typename Access, typename Flag = std::nullptr_t>
void add (std::vector<Descriptor>& table, juce::String name, Type type, Merge merge, double low, double high,
          Access access, Flag flag = nullptr)
{
    Descriptor d;
    d.name = std::move (name);
    d.type = type;
    d.merge = merge;
    d.low = low;
    d.high = high;
    d.field = std::move (access);
    // Without a flag argument mixedFlag stays empty, and FlaggedFields leaves such a row out of
    // the mixed-value comparison.
    if constexpr (! std::is_same_v<Flag, std::nullptr_t>)
        d.mixedFlag = std::move (flag);
    table.push_back (std::move (d));
}

std::vector<PanelFieldDescriptor> makePanelFields()
{
    using S = EditorPanelState;
    using F = EditorPanelMixedValueState;
    std::vector<PanelFieldDescriptor> t;

    // The member pointers are captured by value because the accessors outlive this function; the
    // table reference is used only while building.
    const auto scalar = [&t] (const char* name, double S::*member, bool F::*flag, double low, double high)
    {
        add (t, name, Type::real64, Merge::relative, low, high, [member] (S& s) -> void* { return &(s.*member); },
             [flag] (F& f) { return &(f.*flag); });
    };
    // The bounds act only when a change is added: with volumeDb at 4, an edit of +5 gives 9 and is
    // stored as 6. A copied value is written without a limit.
    scalar ("volumeDb", &S::volumeDb, &F::volumeDb, -120.0, 6.0);
    scalar ("pan", &S::pan, &F::pan, -100.0, 100.0);
    scalar ("pitchCoarse", &S::pitchCoarse, &F::pitchCoarse, -12.0, 12.0);
    scalar ("pitchFine", &S::pitchFine, &F::pitchFine, -100.0, 100.0);
    scalar ("pitchEnvelopeDepth", &S::pitchEnvelopeDepth, &F::pitchEnvelopeDepth, -120.0, 120.0);
    scalar ("ampDelay", &S::ampDelay, &F::ampDelay, 0.0, 10.0);

    for (size_t i = 0; i < 2; ++i)
    {
        // The slot index is copied into both accessors, so each keeps its own slot after the loop
        // has moved on.
        const auto slot = [&t, i] (const char* name, double EditorPanelFilterSlot::*member,
                                   bool EditorPanelFilterSlotFlags::*flag, Merge merge, double low, double high)
        {
            add (t, "filterSlots[" + juce::String ((int) i) + "]." + name, Type::real64, merge, low, high,
                 [i, member] (S& s) -> void* { return &(s.filterSlots[i].*member); },
                 [i, flag] (F& f) { return &(f.filterSlots[i].*flag); });
        };
        slot ("cutoff", &EditorPanelFilterSlot::cutoff, &EditorPanelFilterSlotFlags::cutoff, Merge::relative, 20.0, 20000.0);
        slot ("resonance", &EditorPanelFilterSlot::resonance, &EditorPanelFilterSlotFlags::resonance, Merge::relative, 0.0, 20.0);
        slot ("depth", &EditorPanelFilterSlot::depth, &EditorPanelFilterSlotFlags::depth, Merge::relative, -100.0, 100.0);
        // Slope and mode are doubles that hold a choice, so they are copied even in a relative
        // drag. If mode goes from 0 to 1, a target already at 1 stays at 1, where adding the
        // change would move it to 2.
        slot ("slope", &EditorPanelFilterSlot::slope, &EditorPanelFilterSlotFlags::slope, Merge::copy, 12.0, 24.0);
        slot ("mode", &EditorPanelFilterSlot::mode, &EditorPanelFilterSlotFlags::mode, Merge::copy, 0.0, 2.0);
    }

    // An integer that still merges by its change: 100 to 120 on a target at 190 gives 210, limited
    // to 200.
    add (t, "pitchKeytrackCentsPerKey", Type::integer, Merge::relative, 0.0, 200.0,
         [] (S& s) -> void* { return &s.pitchKeytrackCentsPerKey; },
         [] (F& f) { return &f.pitchKeytrackCentsPerKey; });
    add (t, "sustainPedalEnabled", Type::boolean, Merge::copy, 0.0, 1.0,
         [] (S& s) -> void* { return &s.sustainPedalEnabled; }, [] (F& f) { return &f.sustainPedalEnabled; });

    for (size_t i = 0; i < 5; ++i)
    {
        const auto prefix = "lfos[" + juce::String ((int) i) + "].";
        add (t, prefix + "waveform", Type::integer, Merge::copy, 1.0, 8.0,
             [i] (S& s) -> void* { return &s.lfos[i].waveform; });
        // changedFields skips this row, so each target keeps its own bipolar setting whatever the
        // edit did.
        add (t, prefix + "bipolar", Type::boolean, Merge::never, 0.0, 1.0,
             [i] (S& s) -> void* { return &s.lfos[i].bipolar; });
        add (t, prefix + "freeRunning", Type::boolean, Merge::copy, 0.0, 1.0,
             [i] (S& s) -> void* { return &s.lfos[i].freeRunning; });
        // The prefix is captured by reference, which is enough because add builds the full name at
        // once; the stored accessors keep only the index and the member pointers.
        const auto timed = [&t, &prefix, i] (const char* name, float LfoEditorState::*member,
                                             bool EditorPanelLfoFlags::*flag, double low, double high)
        {
            add (t, prefix + name, Type::real32, Merge::relative, low, high,
                 [i, member] (S& s) -> void* { return &(s.lfos[i].*member); },
                 [i, flag] (F& f) { return &(f.lfos[i].*flag); });
        };
        timed ("rate", &LfoEditorState::rate, &EditorPanelLfoFlags::rate, 0.01, 20.0);
        timed ("delay", &LfoEditorState::delay, &EditorPanelLfoFlags::delay, 0.0, 10.0);
        timed ("attack", &LfoEditorState::attack, &EditorPanelLfoFlags::attack, 0.0, 10.0);
    }

    // These rows carry no flag. A change from 0.5 to 0.75 on a target at 0.9 stops at the bound of
    // 1.
    for (size_t i = 0; i < 3; ++i)
        add (t, "keytracks[" + juce::String ((int) i) + "].centerNote", Type::real32, Merge::relative, 0.0, 1.0,
             [i] (S& s) -> void* { return &s.keytracks[i].centerNote; });

    // View fields are positions, so they are copied as they are; high is the last valid position,
    // such as 4 for the five LFOs.
    const auto view = [&t] (const char* name, int S::*member, double high)
    {
        add (t, name, Type::integer, Merge::copy, 0.0, high, [member] (S& s) -> void* { return &(s.*member); });
    };
    view ("selectedLfo", &S::selectedLfo, 4.0);
    view ("selectedKeytrack", &S::selectedKeytrack, 2.0);
    view ("selectedFilter", &S::selectedFilter, 1.0);
    view ("lfoColumnSelection", &S::lfoColumnSelection, 4.0);
    view ("keytrackColumnSelection", &S::keytrackColumnSelection, 2.0);
    add (t, "ampEnvelopeMixed", Type::boolean, Merge::copy, 0.0, 1.0, [] (S& s) -> void* { return &s.ampEnvelopeMixed; });
    add (t, "filterEnvelopeMixed", Type::boolean, Merge::copy, 0.0, 1.0,
         [] (S& s) -> void* { return &s.filterEnvelopeMixed; });
    return t;
}

std::vector<ShapeFieldDescriptor> makeShapeFields()
{
    using Shape = EnvelopeEditorShape;
    using Flags = EditorPanelMixedValueState::EnvelopeFlags;
    std::vector<ShapeFieldDescriptor> t;
    // The last argument is the field's position in the envelope's flag array, or -1 for none. The
    // test needs two calls of add because a row gets its flag by the type of the argument, which
    // is settled at compile time.
    const auto shapeField = [&t] (const char* name, float Shape::*member, double low, double high, int flag)
    {
        auto access = [member] (Shape& s) -> void* { return &(s.*member); };
        if (flag < 0)
            add (t, name, Type::real32, Merge::relative, low, high, access);
        else
            add (t, name, Type::real32, Merge::relative, low, high, access,
                 [flag] (Flags& f) { return &f[(size_t) flag]; });
    };
    // Positions 0 to 6 count only the flagged fields, so the curve shapes take none: hold is 1
    // although it is the third row. Renumbering them changes which flag stands for which stage.
    shapeField ("attack", &Shape::attack, 0.0, 100.0, 0);
    shapeField ("attackShape", &Shape::attackShape, -9.0, 9.0, -1);
    shapeField ("hold", &Shape::hold, 0.0, 100.0, 1);
    shapeField ("decay1", &Shape::decay1, 0.0, 100.0, 2);
    shapeField ("decay1Shape", &Shape::decay1Shape, -9.0, 9.0, -1);
    shapeField ("sustain1", &Shape::sustain1, 0.0, 1.0, 3);
    shapeField ("decay2", &Shape::decay2, 0.0, 100.0, 4);
    shapeField ("decay2Shape", &Shape::decay2Shape, -9.0, 9.0, -1);
    shapeField ("sustain2", &Shape::sustain2, 0.0, 1.0, 5);
    shapeField ("release", &Shape::release, 0.0, 100.0, 6);
    shapeField ("releaseShape", &Shape::releaseShape, -9.0, 9.0, -1);
    return t;
}

std::vector<MatrixFieldDescriptor> makeMatrixFields()
{
    using M = ModulationMatrixEditorState;
    using Flags = EditorPanelMixedValueState::MatrixDepthFlags;
    std::vector<MatrixFieldDescriptor> t;
    // Three rows per route in a fixed order, so the rows of route 2 start at table position 6.
    for (size_t i = 0; i < (size_t) M::numRoutes; ++i)
    {
        const auto prefix = "routes[" + juce::String ((int) i) + "].";
        // Source and destination are numbers of choices, so a change from 3 to 5 writes 5 into
        // each target rather than adding 2.
        add (t, prefix + "source", Type::integer, Merge::copy, 1.0, 227.0, [i] (M& m) -> void* { return &m.sources[i]; });
        add (t, prefix + "destination", Type::integer, Merge::copy, 1.0, 1000.0,
             [i] (M& m) -> void* { return &m.destinations[i]; });
        // The route index is also the position of the depth's flag.
        add (t, prefix + "depth", Type::real32, Merge::relative, 0.0, 1.0, [i] (M& m) -> void* { return &m.depths[i]; },
             [i] (Flags& f) { return &f[i]; });
    }
    return t;
}
} // namespace

const std::vector<PanelFieldDescriptor>& EditorStateFields::panelFields()
{
    // The table must stay in place once built, since changedFields hands out pointers to its rows;
    // a static local gives that, and its first construction is thread-safe.
    static const auto table = makePanelFields();
    return table;
}

const std::vector<ShapeFieldDescriptor>& EditorStateFields::envelopeShapeFields()
{
    static const auto table = makeShapeFields();
    return table;
}

const std::vector<MatrixFieldDescriptor>& EditorStateFields::matrixFields()
{
    static const auto table = makeMatrixFields();
    return table;
}
} // namespace velmora::ui
