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

FxSlotState limitSlotState (const FxSlotState& slot) noexcept
{
    FxSlotState limited;
    const auto type = static_cast<std::uint32_t> (slot.type);
    limited.type = type <= static_cast<std::uint32_t> (EffectType::amplifier) ? slot.type : EffectType::none;
    limited.enabled = slot.enabled;
    limited.amount = std::isfinite (slot.amount) ? std::clamp (slot.amount, 0.0f, 1.0f) : 0.0f;

    const auto clamped = clampParameterValues (limited.type, slot.params);
    const auto rows = getParameterDefinitions (limited.type).size();
    for (std::size_t i = 0; i < rows && i < limited.params.size(); ++i)
        limited.params[i] = clamped[i];

    return limited;
}
} // namespace velmora::fx
