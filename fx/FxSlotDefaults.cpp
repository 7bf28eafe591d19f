#include "fx/FxSlotDefaults.h"

#include "fx/FxParameterTables.h"

#include <algorithm>
#include <cmath>

namespace velmora::fx
{
FxParameterValues getDefaultParameterValues (EffectType type) noexcept
{
    FxParameterValues values{};
    const auto rows = getParameterDefinitions (type);

    for (std::size_t i = 0; i < rows.size() && i < values.size(); ++i)
        values[i] = rows[i].defaultValue;

    return values;
}

FxParameterValues clampParameterValues (EffectType type, const FxParameterValues& values) noexcept
{
    auto limited = values;
    const auto rows = getParameterDefinitions (type);

    for (std::size_t i = 0; i < rows.size() && i < limited.size(); ++i)
        limited[i] = std::isfinite (limited[i]) ? std::clamp (limited[i], rows[i].minimum, rows[i].maximum)
                                                : rows[i].defaultValue;

    return limited;
}
} // namespace velmora::fx
