#pragma once

#include "tests/support/X11Client.h"

#include <vector>

namespace velmora::test
{
/** Opens the standalone window's Audio/MIDI Settings with real clicks (the Options button in the
    window's own title strip, then its menu's first item); the dialog's window, 0 when none came. */
inline unsigned long openAudioMidiSettings (x11::Client& x, unsigned long window)
{
    const auto main = x.geometry (window).value_or (x11::Client::Geometry{});
    x.click (main.x + 20, main.y + 6);
    x.waitFor ([] { return false; }, 400);
    x.click (main.x + 90, main.y + 22);
    unsigned long dialog = 0;
    x.waitFor ([&] { return (dialog = x.findWindow ("Audio/MIDI Settings")) != 0; }, 5000);
    x.waitFor ([] { return false; }, 1000);
    return dialog;
}

/** The settings panel's rows of edges (list outlines, controls) in the column just inside the lists'
    left edge, from the bottom up, at most count of them; each edge is named by its topmost row. */
inline std::vector<int> edgesFromBottom (const x11::Client::Pixels& panel, size_t count)
{
    const int column = (int) (panel.width * 0.35) + 3;
    std::vector<int> edges;
    for (int y = panel.height - 2; y > 0 && edges.size() <= count; --y)
    {
        if (panel.at (column, y) == panel.at (4, y))
            continue;
        if (! edges.empty() && edges.back() == y + 1)
            edges.back() = y;
        else if (edges.size() < count)
            edges.push_back (y);
        else
            break;
    }
    return edges;
}
} // namespace velmora::test
