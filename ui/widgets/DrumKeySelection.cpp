#include "ui/widgets/DrumKeySelection.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
int clampNote (int note)
{
    return std::clamp (note, 0, 127);
}
} // namespace

void DrumKeySelection::single (int note)
{
    focusNote = anchorNote = note;
    selectedNotes.assign (1, note);
}

bool DrumKeySelection::isOnly (int note) const
{
    return focusNote == note && selectedNotes.size() == 1 && selectedNotes.front() == note;
}

bool DrumKeySelection::isSelected (int note) const
{
    return std::find (selectedNotes.begin(), selectedNotes.end(), note) != selectedNotes.end();
}

bool DrumKeySelection::press (int note, bool shift, bool command)
{
    const auto n = clampNote (note);
    if (shift)
    {
        selectedNotes.clear();
        for (auto i = std::min (n, anchorNote); i <= std::max (n, anchorNote); ++i)
            selectedNotes.push_back (i);
        focusNote = n;
    }
    else if (command && multiSelectEnabled)
    {
        if (const auto it = std::find (selectedNotes.begin(), selectedNotes.end(), n); it != selectedNotes.end())
            selectedNotes.erase (it);
        else
            selectedNotes.push_back (n);
        if (selectedNotes.empty())
            selectedNotes.push_back (n);
        std::sort (selectedNotes.begin(), selectedNotes.end());
        focusNote = isSelected (n) ? n : selectedNotes.front();
        anchorNote = n;
    }
    else
        single (n);

    std::sort (selectedNotes.begin(), selectedNotes.end());
    return true;
}

bool DrumKeySelection::popupPress (int note)
{
    const auto n = clampNote (note);
    if (isSelected (n))
        return false;
    single (n);
    return true;
}

bool DrumKeySelection::dragTo (int note, bool shift, bool command)
{
    const auto n = clampNote (note);
    if (shift || command || isOnly (n))
        return false;
    single (n);
    return true;
}

bool DrumKeySelection::selectOnly (int note)
{
    const auto n = clampNote (note);
    if (isOnly (n))
        return false;
    single (n);
    return true;
}
void DrumKeySelection::assign (std::vector<int> notes, int focus)
{
    selectedNotes = std::move (notes);
    focusNote = anchorNote = focus;
}
} // namespace velmora::ui
