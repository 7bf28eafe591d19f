#pragma once

#include "ui/models/PanelStateRecords.h"

#include <vector>

namespace velmora::ui
{
/** Writes one edit of the focused sound editor record into another selected record: only the fields
    that differ between `before` and `after` are written. In relative mode (a Shift-drag) a numeric
    field gets the change added instead, limited to the field's range; choices, flags and view fields
    are copied in both modes. */
class EditorStateChangeMerger
{
public:
    static void applyChangedFields (EditorPanelState& target, const EditorPanelState& before,
                                    const EditorPanelState& after, bool relative);
    /** The same edit into each of many records (a multi-selection): the changed fields are found once. */
    static void applyChangedFieldsToAll (const std::vector<EditorPanelState*>& targets, const EditorPanelState& before,
                                         const EditorPanelState& after, bool relative);
    static void applyChangedEnvelopeFields (EnvelopeEditorShape& target, const EnvelopeEditorShape& before,
                                            const EnvelopeEditorShape& after, bool relative);
    static void applyChangedMatrixFields (ModulationMatrixEditorState& target,
                                          const ModulationMatrixEditorState& before,
                                          const ModulationMatrixEditorState& after, bool relative);
};
} // namespace velmora::ui
