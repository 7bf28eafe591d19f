#pragma once

namespace velmora
{
/** How an instrument plays: chromatic tone groups, or drum notes with layers. Stored as an int. */
enum class InstrumentPlaybackMode : int
{
    tone = 0,
    drums = 1
};
} // namespace velmora
