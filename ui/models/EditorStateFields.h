#pragma once

#include "ui/models/PanelStateRecords.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace velmora::ui
{
enum class EditorFieldType
{
    real64,
    real32,
    integer,
    boolean
};

/** How an edit of the focused record reaches the other selected records. */
enum class EditorFieldMerge
{
    relative, // a relative drag adds the change, limited to the field's bounds; else the value is copied
    copy,     // the value is copied in both modes
    never     // not merged (no control edits it)
};

/** One field of a sound editor record: where it lives, how a change of it is merged into other
    records and which mixed-value flag, if any, tells that it differs across a selection. One table of
    these per record type drives the merging, the mixed-value comparison and their tests, so that the
    hundred-odd fields stay consistent. */
template <typename Record, typename Flags>
struct EditorFieldDescriptor
{
    juce::String name;
    EditorFieldType type = EditorFieldType::real64;
    EditorFieldMerge merge = EditorFieldMerge::relative;
    double low = 0.0, high = 0.0; // the relative bounds
    std::function<void* (Record&)> field;
    std::function<bool* (Flags&)> mixedFlag; // empty when the field has no flag

    double read (const Record& record) const
    {
        const auto* p = field (const_cast<Record&> (record));
        switch (type)
        {
            case EditorFieldType::real64: return *static_cast<const double*> (p);
            case EditorFieldType::real32: return (double) *static_cast<const float*> (p);
            case EditorFieldType::integer: return (double) *static_cast<const int*> (p);
            case EditorFieldType::boolean: return *static_cast<const bool*> (p) ? 1.0 : 0.0;
        }
        return 0.0;
    }

    /** Stores v in the field's own type: floats rounded to float, integers truncated toward zero. */
    void write (Record& record, double v) const
    {
        auto* p = field (record);
        switch (type)
        {
            case EditorFieldType::real64: *static_cast<double*> (p) = v; break;
            case EditorFieldType::real32: *static_cast<float*> (p) = (float) v; break;
            case EditorFieldType::integer: *static_cast<int*> (p) = (int) std::trunc (v); break;
            case EditorFieldType::boolean: *static_cast<bool*> (p) = v != 0.0; break;
        }
    }

    bool isReal() const noexcept { return type == EditorFieldType::real64 || type == EditorFieldType::real32; }

    /** Whether the field differs between the two records; a value that is not a number counts as
        different. */
    bool changed (const Record& before, const Record& after) const
    {
        if (! isReal())
            return read (before) != read (after);
        const auto b = read (before), a = read (after);
        return std::isnan (a) || std::isnan (b) || a != b;
    }

    /** Whether the field shows as mixed between the two records: real values further apart than
        0.000001, others unequal. */
    bool differs (const Record& first, const Record& other) const
    {
        const auto a = read (first), b = read (other);
        return isReal() ? ! (std::abs (a - b) <= mixedTolerance) : a != b;
    }

    static constexpr double mixedTolerance = 0.000001;
};

using PanelFieldDescriptor = EditorFieldDescriptor<EditorPanelState, EditorPanelMixedValueState>;
using ShapeFieldDescriptor = EditorFieldDescriptor<EnvelopeEditorShape, EditorPanelMixedValueState::EnvelopeFlags>;
using MatrixFieldDescriptor = EditorFieldDescriptor<ModulationMatrixEditorState, EditorPanelMixedValueState::MatrixDepthFlags>;

/** The field tables of the sound editor's records. */
class EditorStateFields
{
public:
    /** Every field of EditorPanelState outside its envelope shapes and modulation matrices. */
    static const std::vector<PanelFieldDescriptor>& panelFields();
    /** The eleven fields of an envelope shape; seven carry a flag of an envelope's flag array. */
    static const std::vector<ShapeFieldDescriptor>& envelopeShapeFields();
    /** Source, destination and depth of each of the six routes; the depths carry the route's flag. */
    static const std::vector<MatrixFieldDescriptor>& matrixFields();

    /** Writes into target every field of the table that changed from before to after (Merge rules). */
    template <typename Record, typename Flags>
    static void merge (const std::vector<EditorFieldDescriptor<Record, Flags>>& table, Record& target,
                       const Record& before, const Record& after, bool relative)
    {
        for (const auto& field : table)
        {
            if (field.merge == EditorFieldMerge::never || ! field.changed (before, after))
                continue;
            const auto a = field.read (after);
            const auto delta = a - field.read (before);
            if (relative && field.merge == EditorFieldMerge::relative && std::isfinite (delta))
            {
                const auto moved = field.read (target) + delta;
                field.write (target, std::isnan (moved) ? a : std::clamp (moved, field.low, field.high));
            }
            else
            {
                field.write (target, a);
            }
        }
    }

    /** Sets the flag of every flagged field that differs between the two records; set flags stay set. */
    template <typename Record, typename Flags>
    static void markDifferences (const std::vector<EditorFieldDescriptor<Record, Flags>>& table,
                                 const Record& first, const Record& other, Flags& flags)
    {
        for (const auto& field : table)
            if (field.mixedFlag && field.differs (first, other))
                *field.mixedFlag (flags) = true;
    }
};
} // namespace velmora::ui
