#include "ui/widgets/DrumKeySelection.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::ui::test
{
namespace
{
TEST (DrumKeySelection, ClicksSelectSingleRangeAndToggledNotes)
{
    enum Kind
    {
        plain,
        shift,
        command,
        popup,
        dragPlain,
        dragShift
    };
    struct Step
    {
        Kind kind;
        int note;
        std::vector<int> selected;
        int focus, anchor;
        bool notifies;
    };
    const Step steps[] = {
        { plain, 36, { 36 }, 36, 36, true },
        { shift, 40, { 36, 37, 38, 39, 40 }, 40, 36, true },
        { shift, 34, { 34, 35, 36 }, 34, 36, true },
        { plain, 36, { 36 }, 36, 36, true },
        { command, 40, { 36, 40 }, 40, 40, true },
        { command, 38, { 36, 38, 40 }, 38, 38, true },
        { command, 38, { 36, 40 }, 36, 38, true }, // removed: focus on the first selected
        { popup, 40, { 36, 40 }, 36, 38, false },  // selected: the selection stays
        { popup, 50, { 50 }, 50, 50, true },       // another note: selected alone first
        { command, 50, { 50 }, 50, 50, true },     // the only note stays
        { plain, 50, { 50 }, 50, 50, true },       // the same single note still notifies
        { dragShift, 52, { 50 }, 50, 50, false },
        { dragPlain, 52, { 52 }, 52, 52, true },
        { dragPlain, 52, { 52 }, 52, 52, false },
        { plain, 300, { 127 }, 127, 127, true },   // clamped
    };
    DrumKeySelection selection;
    EXPECT_EQ (selection.getSelectedNotes(), std::vector<int> { 60 });
    EXPECT_EQ (selection.getFocusNote(), 60);
    EXPECT_EQ (selection.getAnchorNote(), 60);
    for (const auto& step : steps)
    {
        bool notifies = false;
        switch (step.kind)
        {
            case plain: notifies = selection.press (step.note, false, false); break;
            case shift: notifies = selection.press (step.note, true, false); break;
            case command: notifies = selection.press (step.note, false, true); break;
            case popup: notifies = selection.popupPress (step.note); break;
            case dragPlain: notifies = selection.dragTo (step.note, false, false); break;
            case dragShift: notifies = selection.dragTo (step.note, true, false); break;
        }
        EXPECT_EQ (selection.getSelectedNotes(), step.selected) << "note " << step.note << " kind " << step.kind;
        EXPECT_EQ (selection.getFocusNote(), step.focus) << "note " << step.note;
        EXPECT_EQ (selection.getAnchorNote(), step.anchor) << "note " << step.note;
        EXPECT_EQ (notifies, step.notifies) << "note " << step.note;
    }
}

TEST (DrumKeySelection, WithoutMultiSelectionCommandClickIsAPlainClick)
{
    DrumKeySelection selection;
    selection.setMultiSelectEnabled (false);
    selection.press (36, false, false);
    selection.press (38, false, true);
    EXPECT_EQ (selection.getSelectedNotes(), std::vector<int> { 38 });
    EXPECT_EQ (selection.getAnchorNote(), 38);
    EXPECT_FALSE (selection.selectOnly (38));
    EXPECT_TRUE (selection.selectOnly (-4));
    EXPECT_EQ (selection.getSelectedNotes(), std::vector<int> { 0 });
}
} // namespace
} // namespace velmora::ui::test
