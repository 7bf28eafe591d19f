#pragma once

namespace velmora::ui
{
/** The scroll state of a name too wide for its field: an offset in pixels that grows by 3 per tick, a
    wait of 8 ticks after a reset and 25 after every full cycle (name plus gap). The owner's timer ticks
    it every 120 ms while the name does not fit. Plain value. */
struct MarqueeTicker
{
    static constexpr int intervalMs = 120;
    static constexpr int stepPixels = 3;
    static constexpr int pauseAfterReset = 8;
    static constexpr int pauseAfterCycle = 25;
    static constexpr int gapSpaces = 5;

    int offset = 0;
    int pauseTicks = 0;

    void reset() noexcept
    {
        offset = 0;
        pauseTicks = pauseAfterReset;
    }

    /** One timer tick for a cycle of cycleWidth pixels (the name's width plus the gap). */
    void tick (int cycleWidth) noexcept
    {
        if (pauseTicks > 0)
        {
            --pauseTicks;
            return;
        }
        offset += stepPixels;
        if (offset >= cycleWidth)
        {
            offset = 0;
            pauseTicks = pauseAfterCycle;
        }
    }

    /** A name scrolls when its display width (text width rounded up, plus 2) exceeds the field. */
    static constexpr bool needsScrolling (int displayTextWidth, int fieldWidth) noexcept
    {
        return displayTextWidth > fieldWidth;
    }
};
} // namespace velmora::ui
