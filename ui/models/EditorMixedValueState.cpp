#include "ui/models/EditorMixedValueState.h"

#include "ui/models/EditorStateFields.h"

namespace velmora::ui
{
namespace
{
void mergeEnvelopeValues (const EnvelopeEditorShape& a, const EnvelopeEditorShape& b,
                          EditorPanelMixedValueState::EnvelopeFlags& flags)
{
    EditorStateFields::markDifferences (EditorStateFields::envelopeShapeFields(), a, b, flags);
}

void mergeMatrixDepths (const ModulationMatrixEditorState& a, const ModulationMatrixEditorState& b,
                        EditorPanelMixedValueState::MatrixDepthFlags& flags)
{
    EditorStateFields::markDifferences (EditorStateFields::matrixFields(), a, b, flags);
}
} // namespace

EditorPanelMixedValueState EditorMixedValueState::fromStates (const std::vector<EditorPanelState>& states)
{
    EditorPanelMixedValueState mixed;
    if (states.size() < 2)
        return mixed;

    const auto& first = states.front();
    for (size_t n = 1; n < states.size(); ++n)
    {
        const auto& other = states[n];
        EditorStateFields::markDifferences (EditorStateFields::panelFields(), first, other, mixed);
        mergeEnvelopeValues (first.ampShape, other.ampShape, mixed.ampEnvelope);
        for (size_t i = 0; i < first.filterShapes.size(); ++i)
            mergeEnvelopeValues (first.filterShapes[i], other.filterShapes[i], mixed.filterEnvelopes[i]);
        mergeEnvelopeValues (first.pitchShape, other.pitchShape, mixed.pitchEnvelope);
        mergeMatrixDepths (first.ampMatrix, other.ampMatrix, mixed.ampMatrixDepths);
        for (size_t i = 0; i < first.filterMatrices.size(); ++i)
            mergeMatrixDepths (first.filterMatrices[i], other.filterMatrices[i], mixed.filterMatrixDepths[i]);
        mergeMatrixDepths (first.pitchMatrix, other.pitchMatrix, mixed.pitchMatrixDepths);
    }
    return mixed;
}
} // namespace velmora::ui
