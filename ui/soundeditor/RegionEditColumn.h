#pragma once

#include <cstdint>

namespace velmora::ui
{
/** The columns of the region table, by id. ccNumber, ccLow and ccHigh are complete model columns (they
    sort, drag, reset and have cell texts) that the table does not show; none stands for no column. */
enum class RegionEditColumn : std::int32_t
{
    centerKey = 0,
    regionName = 1,
    lowKey = 2,
    highKey = 3,
    lowVelocity = 4,
    highVelocity = 5,
    volumeTrim = 6,
    panTrim = 7,
    tuneTrim = 8,
    offset = 9,
    roundRobin = 10,
    ccNumber = 11,
    ccLow = 12,
    ccHigh = 13,
    path = 14,
    none = 15
};

/** The columns edited by a vertical drag or reset by a double-click, one bit per id: every column but
    the name, the path and none. */
constexpr std::uint32_t draggableRegionEditColumns = 0x3FFD;

constexpr bool isDraggableColumn (RegionEditColumn column) noexcept
{
    const auto id = (std::int32_t) column;
    return id >= 0 && id < 32 && ((draggableRegionEditColumns >> id) & 1u) != 0;
}
} // namespace velmora::ui
