// The rate limit's bookkeeping: when the next message may go.
#include "agent/sending/SendPace.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// One pacing row: the limit per 60 s window, the hand-over times, the time asked about and the
// wait expected then.
struct PaceCase {
    const char* name;
    int perWindow;
    std::vector<int> sentAtMs;  // hand-overs, in ms from the start
    int nowMs;
    int waitMs;
};

class SendPaceTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(SendPaceTest, WaitsUntilTheOldestHandOverLeavesTheWindow)
{
    // The start lies an hour past the clock's zero point, so a window reaching back 60 s from any
    // row's time never goes before it.
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    parcelo::SendPace pace(GetParam().perWindow, 60s);
    for (int ms : GetParam().sentAtMs)
        pace.handedOver(t0 + std::chrono::milliseconds(ms));
    EXPECT_EQ(pace.waitBefore(t0 + std::chrono::milliseconds(GetParam().nowMs)).count(), GetParam().waitMs);
}

// With a limit of 0 there is never a wait. FullWaitsForTheOldest: the hand-over at 0 leaves the
// window at 60000, so at 2000 the wait is 58000. OnlyTheLastMinuteCounts: at 62000 the window
// starts at 2000, leaving the hand-overs at 30000 and 61000 inside it. The one at 30000 leaves at
// 90000, giving a wait of 28000.
INSTANTIATE_TEST_SUITE_P(
    Paces, SendPaceTest,
    ::testing::Values(PaceCase{"NoLimit", 0, {0, 1, 2}, 3, 0}, PaceCase{"RoomLeft", 3, {0, 1000}, 2000, 0},
                      PaceCase{"FullWaitsForTheOldest", 2, {0, 1000}, 2000, 58000},
                      PaceCase{"TheOldestHasLeft", 2, {0, 1000}, 60000, 0},
                      PaceCase{"OnlyTheLastMinuteCounts", 2, {0, 30000, 61000}, 62000, 28000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
