/*
 * Applies one edit at a time to a default-built scale and checks whether hasActiveCents then
 * reports an offset that matters. The answer comes from the pitch-class cents, and from the
 * per-note cents only while noteCentsEnabled is set. The key, the degree list and the stored
 * active flag have no say in it.
 */
#include "sfz/settings/MicrotuningScale.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace velmora
{
namespace
{
// The voices call it from noexcept render code.
static_assert (noexcept (MicrotuningScale{}.hasActiveCents()));

// The edit changes only the fields a case is about, so everything else keeps its default.
struct ActiveCase
{
    const char* name;
    std::function<void (MicrotuningScale&)> edit;
    bool expected;
};

TEST (MicrotuningScale, HasActiveCentsOnlyForOffsetsBeyondTheThreshold)
{
    // An offset counts when its magnitude is strictly above 0.0001: 0.0001 itself is inactive and
    // 0.00011 is active. NaN compares false with everything, so it must come out inactive too.
    const ActiveCase cases[] = {
        { "default scale", [] (MicrotuningScale&) {}, false },
        { "cents 0.0001 exactly", [] (MicrotuningScale& s) { s.cents[3] = 0.0001; }, false },
        { "cents 0.00011", [] (MicrotuningScale& s) { s.cents[3] = 0.00011; }, true },
        { "cents -0.5", [] (MicrotuningScale& s) { s.cents[0] = -0.5; }, true },
        { "last pitch class", [] (MicrotuningScale& s) { s.cents[11] = 30.0; }, true },
        { "cents NaN", [] (MicrotuningScale& s) { s.cents[5] = std::numeric_limits<double>::quiet_NaN(); }, false },
        { "note cents 3, per-note off", [] (MicrotuningScale& s) { s.noteCents[64] = 3.0; }, false },
        { "note cents 3, per-note on",
          [] (MicrotuningScale& s)
          {
              s.noteCents[64] = 3.0;
              s.noteCentsEnabled = true;
          },
          true },
        { "last note, per-note on",
          [] (MicrotuningScale& s)
          {
              // Notes 127 and 0 are the ends of the per-note table, so a scan that stops short is
              // noticed.
              s.noteCents[127] = -12.0;
              s.noteCentsEnabled = true;
          },
          true },
        { "per-note on with all zeros", [] (MicrotuningScale& s) { s.noteCentsEnabled = true; }, false },
        { "per-note on with -0.0001",
          [] (MicrotuningScale& s)
          {
              s.noteCents[0] = -0.0001;
              s.noteCentsEnabled = true;
          },
          false },
        { "per-note on still honours pitch classes",
          [] (MicrotuningScale& s)
          {
              s.noteCentsEnabled = true;
              s.cents[7] = 2.0;
          },
          true },
        { "key and degrees alone",
          [] (MicrotuningScale& s)
          {
              s.key = 67;
              s.degreeCents = { 0.0, 701.955, 1200.0 };
          },
          false },
        { "stale active flag is not trusted", [] (MicrotuningScale& s) { s.active = true; }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new scale for each case keeps one edit from leaking into the next.
        MicrotuningScale scale;
        c.edit (scale);
        EXPECT_EQ (scale.hasActiveCents(), c.expected);
    }
}

} // namespace
} // namespace velmora
