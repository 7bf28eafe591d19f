#pragma once

#include "sfz/structure/InstrumentStructure.h"

#include <unordered_map>
#include <vector>

namespace velmora::ui
{
/** Carries what the user sees of drum layers across the engine's rebuild of the instrument after a drum
    edit: each note's layer order, the CC trigger ranges of rows whose trigger is off, and the layer
    selection. Layers are recognised by the regions they hold, not by their position. A plain member of
    the main view, used on the message thread. */
class DrumLayerStateStore
{
public:
    /** Per note number, the region identities of its layers in the remembered order, one after another. */
    std::unordered_map<int, std::vector<int>> layerOrders;
    /** Per region index, the row last edited with its CC trigger off. */
    std::unordered_map<int, RegionEditState> ccStates;
    /** The region identities of the remembered selected layers. */
    std::vector<int> selectedIdentities;
    /** The smallest region identity of the remembered focused layer; -1 when none. */
    int focusedIdentity = -1;

    void clear();
    void rememberOrder (int noteNumber, const DrumNoteStructure& note);
    void rememberCcStates (const std::vector<RegionEditState>& rows);
    void rememberSelection (const DrumNoteStructure& note, const std::vector<int>& selectedLayers, int focusedLayer);

    void restoreOrders (InstrumentStructure& structure) const;
    void restoreCcStates (std::vector<RegionEditState>& rows) const;
    /** Translates the remembered selection into the note's layer indices. False, with both outputs
        untouched, when no layer matches. */
    bool restoreSelection (const DrumNoteStructure& note, std::vector<int>& selectedLayers, int& focusedLayer) const;

    /** Forgets orders and selection; the CC states stay. */
    void clearOrdersAndSelection();
};
} // namespace velmora::ui
