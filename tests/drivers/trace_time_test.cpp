// The trace prefix's split of milliseconds.
#include "drivers/common/trace_time.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitElapsed, SplitsIntoHoursMinutesAndSeconds) {
  struct Case {
    DWORD ms;
    int hours, minutes;
    double seconds;
  } cases[] = {{0, 0, 0, 0.0},
               {3723500, 1, 2, 3.5},
               {59999, 0, 0, 59.999},
               {3600000, 1, 0, 0.0},
               {0xFFFFFFFFu, 1193, 2, 47.295}};
  for (const auto& c : cases) {
    const ElapsedSplit* s = SplitElapsed(c.ms);
    EXPECT_EQ(s->hours, c.hours) << c.ms;
    EXPECT_EQ(s->minutes, c.minutes) << c.ms;
    EXPECT_DOUBLE_EQ(s->seconds, c.seconds) << c.ms;
  }
}

}  // namespace
