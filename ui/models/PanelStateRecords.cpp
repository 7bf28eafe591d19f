#include "ui/models/PanelStateRecords.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
constexpr std::array<int, 8> listedVoiceCounts{ 1, 2, 4, 8, 16, 32, 64, 128 };
constexpr int firstFreeCountId = 1000;
} // namespace

int voiceCountForPolyphonyId (int polyphonyId) noexcept
{
    if (polyphonyId >= 1 && polyphonyId <= (int) listedVoiceCounts.size())
        return listedVoiceCounts[(size_t) polyphonyId - 1];
    if (polyphonyId == firstFreeCountId)
        return 1;
    if (polyphonyId > firstFreeCountId)
        return std::min (polyphonyId - firstFreeCountId, 128);
    return 32;
}

int polyphonyIdForVoiceCount (int voiceCount) noexcept
{
    if (voiceCount < 2)
        return 1;
    for (size_t i = 1; i < listedVoiceCounts.size(); ++i)
        if (listedVoiceCounts[i] == voiceCount)
            return (int) i + 1;
    return firstFreeCountId + std::min (voiceCount, 128);
}
} // namespace velmora::ui
