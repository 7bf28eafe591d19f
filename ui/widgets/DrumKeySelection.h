#pragma once

#include <vector>

namespace velmora::ui
{
/** The drum keyboard's note selection without the keyboard: a focus note (the one the owner shows), an
    anchor (the fixed end of Shift ranges) and the selected notes, ascending. The operations return
    whether the owner must notify; a plain or range or toggle press always does. Notes are clamped to
    0 ... 127. Plain values; no thread of its own. */
class DrumKeySelection
{
public:
    /** A press that is not a popup click: Shift selects the range from the anchor; Command toggles the
        note when multi-selection is on (an emptied selection becomes the note); otherwise the note
        alone. Always true. */
    bool press (int note, bool shift, bool command);

    /** A popup click: a note outside the selection becomes the only one (true); a selected note keeps
        the whole selection, focus and anchor (false). */
    bool popupPress (int note);

    /** The pointer dragged onto a note: without Shift or Command the note becomes the only one unless it
        already is (true when it changed); with either held the selection stays. */
    bool dragTo (int note, bool shift, bool command);

    /** The owner's selection: the note alone, focus and anchor; false when that was already so. */
    bool selectOnly (int note);
    /** Takes the notes (kept as given: the caller clamps, de-duplicates and sorts them) with the
        focus as focus and anchor. */
    void assign (std::vector<int> notes, int focus);

    bool isSelected (int note) const;
    int getFocusNote() const noexcept { return focusNote; }
    int getAnchorNote() const noexcept { return anchorNote; }
    const std::vector<int>& getSelectedNotes() const noexcept { return selectedNotes; }

    void setMultiSelectEnabled (bool enabled) noexcept { multiSelectEnabled = enabled; }
    bool isMultiSelectEnabled() const noexcept { return multiSelectEnabled; }

private:
    void single (int note);
    bool isOnly (int note) const;

    int focusNote = 60;
    int anchorNote = 60;
    std::vector<int> selectedNotes { 60 };
    bool multiSelectEnabled = true;
};
} // namespace velmora::ui
