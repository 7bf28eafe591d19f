#pragma once

#include "ui/models/PanelStateRecords.h"

#include <vector>

namespace velmora::ui
{
/** Which sound editor values differ across the selected groups or notes. */
class EditorMixedValueState
{
public:
    /** Compares the first record with each of the others; no flags for fewer than two records. */
    static EditorPanelMixedValueState fromStates (const std::vector<EditorPanelState>& states);
    /** The same over records the caller keeps (no copies). */
    static EditorPanelMixedValueState fromStatePointers (const std::vector<const EditorPanelState*>& states);
};
} // namespace velmora::ui
