#pragma once

#include "ui/models/PanelStateRecords.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

    double read (const Record& record) const { return readValue (field (const_cast<Record&> (record)), type); }

    static double readValue (const void* p, EditorFieldType type) noexcept
    {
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
        return valuesDiffer (read (first), read (other), type);
    }

    static bool valuesDiffer (double a, double b, EditorFieldType type) noexcept
    {
        const auto real = type == EditorFieldType::real64 || type == EditorFieldType::real32;
        return real ? ! (std::abs (a - b) <= mixedTolerance) : a != b;
    }

    static constexpr double mixedTolerance = 0.000001;
};

using PanelFieldDescriptor = EditorFieldDescriptor<EditorPanelState, EditorPanelMixedValueState>;
using ShapeFieldDescriptor = EditorFieldDescriptor<EnvelopeEditorShape, EditorPanelMixedValueState::EnvelopeFlags>;
using MatrixFieldDescriptor = EditorFieldDescriptor<ModulationMatrixEditorState, EditorPanelMixedValueState::MatrixDepthFlags>;

/** The flagged fields of a table as positions inside the record and inside the flag set, so that
    comparing many records walks plain offsets instead of the accessors. Every accessor points into the
    record it is given, so the positions hold for every record. Build one per table and keep it. */
template <typename Record, typename Flags>
struct FlaggedFields
{
    struct Entry
    {
        std::ptrdiff_t offset = 0;
        EditorFieldType type = EditorFieldType::real64;
        std::ptrdiff_t flagOffset = 0;
    };

    explicit FlaggedFields (const std::vector<EditorFieldDescriptor<Record, Flags>>& table)
    {
        Record record{};
        Flags flags{};
        const auto* base = reinterpret_cast<const char*> (&record);
        const auto* flagBase = reinterpret_cast<const char*> (&flags);
        for (const auto& field : table)
            if (field.mixedFlag)
                entries.push_back ({ static_cast<const char*> (field.field (record)) - base, field.type,
                                     reinterpret_cast<const char*> (field.mixedFlag (flags)) - flagBase });
    }

    std::vector<Entry> entries;
};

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

    template <typename Record, typename Flags>
    using ChangedFields = std::vector<const EditorFieldDescriptor<Record, Flags>*>;

    /** The fields of the table that an edit from before to after changed and that are merged. */
    template <typename Record, typename Flags>
    static ChangedFields<Record, Flags> changedFields (const std::vector<EditorFieldDescriptor<Record, Flags>>& table,
                                                      const Record& before, const Record& after)
    {
        ChangedFields<Record, Flags> changed;
        for (const auto& field : table)
            if (field.merge != EditorFieldMerge::never && field.changed (before, after))
                changed.push_back (&field);
        return changed;
    }

    /** Writes the changed fields into target (Merge rules). */
    template <typename Record, typename Flags>
    static void mergeChanged (const ChangedFields<Record, Flags>& changed, Record& target, const Record& before,
                              const Record& after, bool relative)
    {
        for (const auto* field : changed)
        {
            const auto a = field->read (after);
            const auto delta = a - field->read (before);
            if (relative && field->merge == EditorFieldMerge::relative && std::isfinite (delta))
            {
                const auto moved = field->read (target) + delta;
                field->write (target, std::isnan (moved) ? a : std::clamp (moved, field->low, field->high));
            }
            else
            {
                field->write (target, a);
            }
        }
    }

    /** Writes into target every field of the table that changed from before to after. */
    template <typename Record, typename Flags>
    static void merge (const std::vector<EditorFieldDescriptor<Record, Flags>>& table, Record& target,
                       const Record& before, const Record& after, bool relative)
    {
        mergeChanged (changedFields (table, before, after), target, before, after, relative);
    }

    /** Sets the flag of every flagged field that differs between the two records; set flags stay set. */
    template <typename Record, typename Flags>
    static void markDifferences (const FlaggedFields<Record, Flags>& fields, const Record& first, const Record& other,
                                 Flags& flags)
    {
        using Descriptor = EditorFieldDescriptor<Record, Flags>;
        auto* flagBase = reinterpret_cast<char*> (&flags);
        const auto* firstBase = reinterpret_cast<const char*> (&first);
        const auto* otherBase = reinterpret_cast<const char*> (&other);
        for (const auto& entry : fields.entries)
        {
            auto& flag = *reinterpret_cast<bool*> (flagBase + entry.flagOffset);
            if (! flag && Descriptor::valuesDiffer (Descriptor::readValue (firstBase + entry.offset, entry.type),
                                                    Descriptor::readValue (otherBase + entry.offset, entry.type),
                                                    entry.type))
                flag = true;
        }
    }
};
} // namespace velmora::ui
