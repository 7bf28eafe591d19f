#include "fx/FxSlotDefaults.h"

#include "fx/FxParameterTables.h"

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
} // namespace velmora::fx
