#include "ui/models/PortamentoControlState.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::ui::test
{
namespace
{
TEST (PortamentoControlState, DefaultsAreReTriggerFixedOffLinearAllLastAuto)
{
    const PortamentoControlState d;
    EXPECT_EQ (d, (PortamentoControlState { 1, 1, 0.0f, 0.0f, 127, 0.0f, 1, false, 0.0f }));
}

TEST (PortamentoControlState, CanonicaliseClampsEachField)
{
    using S = PortamentoControlState;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        S in;
        S out;
    } cases[] = {
        { "type 0", { 0, 1 }, { 1, 1, 0, 0, 127, 0, 1, false, 0.1f } },
        { "type -5, mode 7", { -5, 7 }, { 1, 2, 0, 0, 127, 0, 1, false, 0.1f } },
        { "type 7, mode 0", { 7, 0 }, { 2, 1, 0, 0, 127, 0, 1, false, 0.1f } },
        { "time 0.5 is Mono", { 1, 1, 0.5f }, { 1, 1, 0.001f, 0, 127, 0, 1, false, 0.1f } },
        { "time 0.00005 stays", { 1, 1, 0.00005f }, { 1, 1, 0.00005f, 0, 127, 0, 1, false, 0.1f } },
        { "time 900", { 1, 1, 900.0f }, { 1, 1, 500.0f, 0, 127, 0, 1, false, 0.1f } },
        { "time -3", { 1, 1, -3.0f }, { 1, 1, 0.0f, 0, 127, 0, 1, false, 0.1f } },
        { "time 1 stays", { 1, 1, 1.0f }, { 1, 1, 1.0f, 0, 127, 0, 1, false, 0.1f } },
        { "time NaN, +inf", { 1, 1, nan, inf, 127, nan }, { 1, 1, 0.0f, -100, 127, -100, 1, false, 0.1f } },
        { "curve and velocity time beyond 100", { 1, 1, 0, 150, 127, -250 }, { 1, 1, 0, 100, 127, -100, 1, false, 0.1f } },
        { "limit 24", { 1, 1, 0, 0, 24 }, { 1, 1, 0, 0, 127, 0, 1, false, 0.1f } },
        { "limit 60", { 1, 1, 0, 0, 60 }, { 1, 1, 0, 0, 127, 0, 1, false, 0.1f } },
        { "limit 0", { 1, 1, 0, 0, 0 }, { 1, 1, 0, 0, 1, 0, 1, false, 0.1f } },
        { "limit 23 stays", { 1, 1, 0, 0, 23 }, { 1, 1, 0, 0, 23, 0, 1, false, 0.1f } },
        { "velocity mode 9", { 1, 1, 0, 0, 127, 0, 9 }, { 1, 1, 0, 0, 127, 0, 3, false, 0.1f } },
        { "velocity mode 0", { 1, 1, 0, 0, 127, 0, 0 }, { 1, 1, 0, 0, 127, 0, 1, false, 0.1f } },
        { "reference 3.14159", { 1, 1, 0, 0, 127, 0, 1, true, 3.14159f }, { 1, 1, 0, 0, 127, 0, 1, true, 3.1f } },
        { "reference 9.96", { 1, 1, 0, 0, 127, 0, 1, true, 9.96f }, { 1, 1, 0, 0, 127, 0, 1, true, 10.0f } },
        { "reference 12.5", { 1, 1, 0, 0, 127, 0, 1, true, 12.5f }, { 1, 1, 0, 0, 127, 0, 1, true, 13.0f } },
        { "reference 123.5", { 1, 1, 0, 0, 127, 0, 1, true, 123.5f }, { 1, 1, 0, 0, 127, 0, 1, true, 124.0f } },
        { "reference 9999", { 1, 1, 0, 0, 127, 0, 1, true, 9999.0f }, { 1, 1, 0, 0, 127, 0, 1, true, 5000.0f } },
    };
    for (const auto& c : cases)
    {
        const auto got = canonicalise (c.in);
        EXPECT_EQ (got.type, c.out.type) << c.what;
        EXPECT_EQ (got.mode, c.out.mode) << c.what;
        EXPECT_FLOAT_EQ (got.timeMs, c.out.timeMs) << c.what;
        EXPECT_FLOAT_EQ (got.curve, c.out.curve) << c.what;
        EXPECT_EQ (got.limit, c.out.limit) << c.what;
        EXPECT_FLOAT_EQ (got.velocityTimePercent, c.out.velocityTimePercent) << c.what;
        EXPECT_EQ (got.velocityMode, c.out.velocityMode) << c.what;
        EXPECT_EQ (got.referenceManual, c.out.referenceManual) << c.what;
        EXPECT_FLOAT_EQ (got.referenceMs, c.out.referenceMs) << c.what;
        EXPECT_EQ (canonicalise (got), got) << c.what << ": canonical twice is canonical once";
    }
}
} // namespace
} // namespace velmora::ui::test
