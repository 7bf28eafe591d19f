#include "engine/samples/SampleLoadingProfile.h"
#include "engine/samples/SampleLoadPlan.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
TEST (SampleLoadingProfile, EachModeHasItsHeadAndCacheBudget)
{
    struct Case
    {
        SampleLoadingMode mode;
        int preloadFrames;
        std::uint64_t cacheBudgetBytes;
    };

    const Case cases[] = {
        { SampleLoadingMode::fastDisk, 4096, 256ull << 20 },
        { SampleLoadingMode::slowDisk, 16384, 1ull << 30 },
        { SampleLoadingMode::fullLoad, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.mode);
        const auto profile = profileForMode (c.mode);
        EXPECT_EQ (profile.mode, c.mode);
        EXPECT_EQ (profile.preloadFrames, c.preloadFrames);
        EXPECT_EQ (profile.cacheBudgetBytes, c.cacheBudgetBytes);
    }

    EXPECT_EQ ((int) SampleLoadingMode::fastDisk, 0);
    EXPECT_EQ ((int) SampleLoadingMode::slowDisk, 1);
    EXPECT_EQ ((int) SampleLoadingMode::fullLoad, 2);
}

TEST (SampleLoadingProfile, DefaultsAndCorruptModesAreTheFastDiskProfile)
{
    EXPECT_EQ (SampleLoadingProfile{}, profileForMode (SampleLoadingMode::fastDisk));
    EXPECT_EQ (profileForMode ((SampleLoadingMode) 7), profileForMode (SampleLoadingMode::fastDisk));
    EXPECT_EQ (profileForMode ((SampleLoadingMode) -1), profileForMode (SampleLoadingMode::fastDisk));
}

TEST (SampleLoadPlan, PlansDifferByKindAndProfile)
{
    const SampleLoadPlan whole;
    EXPECT_EQ (whole.kind, SampleLoadPlan::wholeFile);
    EXPECT_EQ (whole.profile, profileForMode (SampleLoadingMode::fastDisk));

    const SampleLoadPlan fastStream{ SampleLoadPlan::stream, profileForMode (SampleLoadingMode::fastDisk) };
    const SampleLoadPlan slowStream{ SampleLoadPlan::stream, profileForMode (SampleLoadingMode::slowDisk) };
    EXPECT_NE (whole, fastStream);
    EXPECT_NE (fastStream, slowStream);
    EXPECT_EQ (fastStream, (SampleLoadPlan{ 1, profileForMode (SampleLoadingMode::fastDisk) }));
}
} // namespace
} // namespace velmora::engine
