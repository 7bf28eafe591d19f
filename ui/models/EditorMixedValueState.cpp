/*
 * Finds which editor values differ within a set of records by comparing the first with each later
 * one and gathering the results in one flag record. fromStates only builds a list of pointers for
 * fromStatePointers, which compares the panel fields first and then each envelope shape and
 * modulation matrix into its own group of flags.
 */
#include "ui/models/EditorMixedValueState.h"

#include "ui/models/EditorStateFields.h"

namespace velmora::ui
{
namespace
{
void mergeEnvelopeValues (const EnvelopeEditorShape& a, const EnvelopeEditorShape& b,
                          EditorPanelMixedValueState::EnvelopeFlags& flags)
{
    // Built on the first call and then reused, so the field list is not assembled again for every
    // pair of records.
    static const FlaggedFields fields (EditorStateFields::envelopeShapeFields());
    EditorStateFields::markDifferences (fields, a, b, flags);
}

void mergeMatrixDepths (const ModulationMatrixEditorState& a, const ModulationMatrixEditorState& b,
                        EditorPanelMixedValueState::MatrixDepthFlags& flags)
{
    static const FlaggedFields fields (EditorStateFields::matrixFields());
    EditorStateFields::markDifferences (fields, a, b, flags);
}
} // namespace

EditorPanelMixedValueState EditorMixedValueState::fromStates (const std::vector<EditorPanelState>& states)
{
    EditorPanelMixedValueState mixed;
    if (states.size() < 2)
        return mixed;

    // These point into the caller's vector and are used only during this call.
    std::vector<const EditorPanelState*> pointers;
    pointers.reserve (states.size());
    for (const auto& state : states)
        pointers.push_back (&state);
    return fromStatePointers (pointers);
}

EditorPanelMixedValueState EditorMixedValueState::fromStatePointers (const std::vector<const EditorPanelState*>& states)
{
    EditorPanelMixedValueState mixed;
    if (states.size() < 2)
        return mixed;

    // Equal records, shapes or matrices hold no difference (a NaN never compares equal), so only the
    // parts that differ are compared field by field.
    static const FlaggedFields panelFields (EditorStateFields::panelFields());
    const auto& first = *states.front();
    // Comparing with the first record is enough: if two later records differ from each other, at
    // least one of them also differs from the first. With the values 3, 3 and 5, the third record
    // reveals the difference. The pointers are dereferenced unchecked, so none may be null.
    for (size_t n = 1; n < states.size(); ++n)
    {
        const auto& other = *states[n];
        if (other == first)
            continue;
        EditorStateFields::markDifferences (panelFields, first, other, mixed);
        if (first.ampShape != other.ampShape)
            mergeEnvelopeValues (first.ampShape, other.ampShape, mixed.ampEnvelope);
        // Shapes and flag groups share their index: filterShapes[i] reports into
        // filterEnvelopes[i].
        for (size_t i = 0; i < first.filterShapes.size(); ++i)
            if (first.filterShapes[i] != other.filterShapes[i])
                mergeEnvelopeValues (first.filterShapes[i], other.filterShapes[i], mixed.filterEnvelopes[i]);
        if (first.pitchShape != other.pitchShape)
            mergeEnvelopeValues (first.pitchShape, other.pitchShape, mixed.pitchEnvelope);
        if (first.ampMatrix != other.ampMatrix)
            mergeMatrixDepths (first.ampMatrix, other.ampMatrix, mixed.ampMatrixDepths);
        for (size_t i = 0; i < first.filterMatrices.size(); ++i)
            if (first.filterMatrices[i] != other.filterMatrices[i])
                mergeMatrixDepths (first.filterMatrices[i], other.filterMatrices[i], mixed.filterMatrixDepths[i]);
        if (first.pitchMatrix != other.pitchMatrix)
            mergeMatrixDepths (first.pitchMatrix, other.pitchMatrix, mixed.pitchMatrixDepths);
    }
    return mixed;
}
} // namespace velmora::ui
