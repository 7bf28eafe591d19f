#include "ui/models/EditorStateChangeMerger.h"

#include "ui/models/EditorStateFields.h"

namespace velmora::ui
{
void EditorStateChangeMerger::applyChangedFields (EditorPanelState& target, const EditorPanelState& before,
                                                  const EditorPanelState& after, bool relative)
{
    EditorStateFields::merge (EditorStateFields::panelFields(), target, before, after, relative);

    applyChangedEnvelopeFields (target.ampShape, before.ampShape, after.ampShape, relative);
    for (size_t i = 0; i < target.filterShapes.size(); ++i)
        applyChangedEnvelopeFields (target.filterShapes[i], before.filterShapes[i], after.filterShapes[i], relative);
    applyChangedEnvelopeFields (target.pitchShape, before.pitchShape, after.pitchShape, relative);

    applyChangedMatrixFields (target.ampMatrix, before.ampMatrix, after.ampMatrix, relative);
    for (size_t i = 0; i < target.filterMatrices.size(); ++i)
        applyChangedMatrixFields (target.filterMatrices[i], before.filterMatrices[i], after.filterMatrices[i], relative);
    applyChangedMatrixFields (target.pitchMatrix, before.pitchMatrix, after.pitchMatrix, relative);
}

void EditorStateChangeMerger::applyChangedEnvelopeFields (EnvelopeEditorShape& target,
                                                          const EnvelopeEditorShape& before,
                                                          const EnvelopeEditorShape& after, bool relative)
{
    EditorStateFields::merge (EditorStateFields::envelopeShapeFields(), target, before, after, relative);
}

void EditorStateChangeMerger::applyChangedMatrixFields (ModulationMatrixEditorState& target,
                                                        const ModulationMatrixEditorState& before,
                                                        const ModulationMatrixEditorState& after, bool relative)
{
    EditorStateFields::merge (EditorStateFields::matrixFields(), target, before, after, relative);
}
} // namespace velmora::ui
