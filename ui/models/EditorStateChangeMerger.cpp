/*
 * Carries an edit, given as the editor state before and after it, over to one or more target
 * records. The changed fields are worked out once per section and then merged into every target,
 * so the comparison cost does not grow with the number of targets. The single-target call goes
 * through the same path, while the envelope and matrix variants merge one section directly.
 */
#include "ui/models/EditorStateChangeMerger.h"

#include "ui/models/EditorStateFields.h"

#include <array>

namespace velmora::ui
{
namespace
{
constexpr size_t numShapes = 4;   // amplitude, filter 1, filter 2, pitch
constexpr size_t numMatrices = 4; // the same sections

template <typename State>
auto& shapeOf (State& state, size_t i)
{
    // Maps a section number to its member: 0 is the amplitude, 1 and 2 are filterShapes[0] and
    // [1], and 3 is the pitch. The index must stay below numShapes, as 4 would read
    // filterShapes[3]. All branches are lvalues of one type, so the result is a reference into the
    // state and can be written through when the state is not const.
    return i == 0 ? state.ampShape : i == 3 ? state.pitchShape : state.filterShapes[i - 1];
}

template <typename State>
auto& matrixOf (State& state, size_t i)
{
    return i == 0 ? state.ampMatrix : i == 3 ? state.pitchMatrix : state.filterMatrices[i - 1];
}
} // namespace

void EditorStateChangeMerger::applyChangedFields (EditorPanelState& target, const EditorPanelState& before,
                                                  const EditorPanelState& after, bool relative)
{
    applyChangedFieldsToAll ({ &target }, before, after, relative);
}

void EditorStateChangeMerger::applyChangedFieldsToAll (const std::vector<EditorPanelState*>& targets,
                                                       const EditorPanelState& before, const EditorPanelState& after,
                                                       bool relative)
{
    using Fields = EditorStateFields;
    // This covers the panel's own fields; shapes and matrices have separate field lists and are
    // collected below.
    const auto panel = Fields::changedFields (Fields::panelFields(), before, after);
    std::array<Fields::ChangedFields<EnvelopeEditorShape, EditorPanelMixedValueState::EnvelopeFlags>, numShapes> shapes;
    // Sections that are equal before and after keep their default-constructed entry in the array.
    for (size_t i = 0; i < numShapes; ++i)
        if (shapeOf (before, i) != shapeOf (after, i)) // equal shapes hold no change (NaN never compares equal)
            shapes[i] = Fields::changedFields (Fields::envelopeShapeFields(), shapeOf (before, i), shapeOf (after, i));
    std::array<Fields::ChangedFields<ModulationMatrixEditorState, EditorPanelMixedValueState::MatrixDepthFlags>, numMatrices>
        matrices;
    for (size_t i = 0; i < numMatrices; ++i)
        if (matrixOf (before, i) != matrixOf (after, i))
            matrices[i] = Fields::changedFields (Fields::matrixFields(), matrixOf (before, i), matrixOf (after, i));

    // The change lists depend only on before and after, so the same ones serve each target.
    // Targets must not be null.
    for (auto* target : targets)
    {
        Fields::mergeChanged (panel, *target, before, after, relative);
        for (size_t i = 0; i < numShapes; ++i)
            Fields::mergeChanged (shapes[i], shapeOf (*target, i), shapeOf (before, i), shapeOf (after, i), relative);
        for (size_t i = 0; i < numMatrices; ++i)
            Fields::mergeChanged (matrices[i], matrixOf (*target, i), matrixOf (before, i), matrixOf (after, i),
                                  relative);
    }
}

void EditorStateChangeMerger::applyChangedEnvelopeFields (EnvelopeEditorShape& target,
                                                          const EnvelopeEditorShape& before,
                                                          const EnvelopeEditorShape& after, bool relative)
{
    // With a single target there is no change list to share, so finding and merging the changes is
    // left to one call.
    EditorStateFields::merge (EditorStateFields::envelopeShapeFields(), target, before, after, relative);
}

void EditorStateChangeMerger::applyChangedMatrixFields (ModulationMatrixEditorState& target,
                                                        const ModulationMatrixEditorState& before,
                                                        const ModulationMatrixEditorState& after, bool relative)
{
    EditorStateFields::merge (EditorStateFields::matrixFields(), target, before, after, relative);
}
} // namespace velmora::ui
