#pragma once

#include "sfz/settings/ModulationMatrix.h"

#include <array>
#include <cmath>
#include <span>

/** The tables the runtime settings builder and mapper share, each written once in the panel-to-engine
    direction; the mapper reads them backwards. */
namespace velmora::ui::runtime_tables
{
/** Engine destination of each panel destination id (index = id - 1); 0 marks an id the section does
    not use, whose route is cleared. */
inline constexpr std::array<int, 16> ampDestinations{ 1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 33, 34, 39, 40, 41, 42 };
inline constexpr std::array<int, 19> filterDestinations{ 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                                         21, 22, 23, 35, 36, 39, 40, 41, 42 };
inline constexpr std::array<int, 16> pitchDestinations{ 24, 25, 26, 27, 28, 29, 30, 31,
                                                        32, 37, 38, 39, 40, 41, 42, 43 };

/** Engine waveform of each panel waveform id (index = id - 1). */
inline constexpr std::array<int, 8> lfoWaveforms{ 0, 1, 2, 8, 4, 5, 6, 7 };

inline constexpr int noPanelDestination = 1000;

/** The engine destination of a panel id, or 0 when the section has no such id. */
inline int engineDestination (std::span<const int> table, int panelId) noexcept
{
    return panelId >= 1 && panelId <= (int) table.size() ? table[(size_t) panelId - 1] : 0;
}

/** The panel id of an engine destination, or 1000 when the section offers none. */
inline int panelDestination (std::span<const int> table, ModulationDestination destination) noexcept
{
    const auto engine = (int) destination;
    if (engine == 0)
        return noPanelDestination;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == engine)
            return (int) i + 1;
    return noPanelDestination;
}

/** Clamps v to lo..hi; a value that is not a number gives lo. */
template <typename T>
T limit (T v, T lo, T hi) noexcept
{
    if (std::isnan ((double) v))
        return lo;
    return v < lo ? lo : (hi < v ? hi : v);
}

/** The portamento interval limit as the engine takes it: below 2 gives 1, 24 or more no limit (127). */
inline int limitedPortamentoInterval (int semitones) noexcept
{
    return semitones < 2 ? 1 : (semitones >= 24 ? 127 : semitones);
}

/** v when it is finite, else 0. */
inline double finiteOrZero (double v) noexcept
{
    return std::isfinite (v) ? v : 0.0;
}
} // namespace velmora::ui::runtime_tables
