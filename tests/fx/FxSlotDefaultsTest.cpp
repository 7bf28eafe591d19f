#include "fx/FxSlotDefaults.h"

#include "fx/FxParameterTables.h"

#include <gtest/gtest.h>

namespace velmora::fx
{
namespace
{
TEST (FxSlotDefaults, TableDefaultsThenZeros)
{
    for (auto type : kEffectMenuOrder)
    {
        SCOPED_TRACE (getEffectTypeName (type));
        const auto rows = getParameterDefinitions (type);
        const auto values = getDefaultParameterValues (type);

        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (values[i], i < rows.size() ? rows[i].defaultValue : 0.0f) << "value " << i;
    }

    const auto reverb = getDefaultParameterValues (EffectType::reverb);
    EXPECT_EQ (reverb[0], 50.0f);
    EXPECT_EQ (reverb[5], 100.0f);
    EXPECT_EQ (reverb[6], 0.0f);
    EXPECT_EQ (getDefaultParameterValues (static_cast<EffectType> (8)), FxParameterValues{});
}
} // namespace
} // namespace velmora::fx
