/*
 * Replays scripted page requests against DialogThrottle on a clock the test moves itself: each
 * Request advances time by its gap, checks allow() against whether it should be shown and, when
 * shown, advances by the reading time before calling answered(). The cases show three dialogs in a
 * row passing and the next one refused for good. They also show that a 3000 ms gap starts a new
 * row while 2999 ms does not, and that time spent answering is no pause. A separate test checks
 * that reset() lifts the silence.
 */
#include "websites/dialog_throttle.h"

#include <gtest/gtest.h>

#include <vector>

namespace tn {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// One request of a page: how long after the previous answer (or refusal) it comes, whether it may
// be shown, and, when shown, how long the child takes to answer it.
struct Request {
    Ms after;
    bool shown;
    Ms reading = 0ms;
};

struct ThrottleCase {
    const char* name;
    std::vector<Request> requests;
};

std::ostream& operator<<(std::ostream& out, const ThrottleCase& c) {
    return out << c.name;
}

const ThrottleCase kCases[] = {
    {"ThreeInARowThenRefused", {{0ms, true}, {0ms, true}, {0ms, true}, {0ms, false}, {0ms, false}}},
    {"RefusedForGoodEvenAfterALongPause", {{0ms, true}, {0ms, true}, {0ms, true}, {0ms, false}, {1h, false}}},
    {"APauseStartsANewRow",
     {{0ms, true}, {0ms, true}, {3000ms, true}, {100ms, true}, {100ms, true}, {100ms, false}}},
    {"JustUnderThePauseContinuesTheRow", {{0ms, true}, {0ms, true}, {2999ms, true}, {2999ms, false}}},
    {"ReadingTimeDoesNotCountAsAPause", {{0ms, true, 10s}, {0ms, true, 10s}, {0ms, true, 10s}, {0ms, false}}},
    {"SpreadOutDialogsAreNeverRefused",
     {{0ms, true}, {5s, true}, {5s, true}, {5s, true}, {5s, true}, {5s, true}, {5s, true}}},
};

class DialogThrottleTest : public ::testing::TestWithParam<ThrottleCase> {};

TEST_P(DialogThrottleTest, ShowsOrRefuses) {
    DialogThrottle throttle;
    // Time only reaches the throttle as arguments, so the test runs its own clock from a fixed
    // point and never waits.
    auto now = DialogThrottle::Clock::time_point{} + 1000h;
    int index = 0;
    for (const Request& r : GetParam().requests) {
        now += r.after;
        EXPECT_EQ(throttle.allow(now), r.shown) << "request " << index;
        if (r.shown) {
            // Reading time is added before answered(), so the next gap counts from the answer;
            // ReadingTimeDoesNotCountAsAPause relies on this.
            now += r.reading;
            throttle.answered(now);
        }
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogThrottleTest, ::testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ThrottleCase>& p) {
                             return std::string(p.param.name);
                         });

TEST(DialogThrottleResetTest, ANewDocumentMayShowDialogsAgain) {
    DialogThrottle throttle;
    const auto now = DialogThrottle::Clock::time_point{} + 1h;
    for (int i = 0; i < DialogThrottle::kMaxInARow; ++i) {
        ASSERT_TRUE(throttle.allow(now));
        throttle.answered(now);
    }
    EXPECT_FALSE(throttle.allow(now));
    EXPECT_TRUE(throttle.silenced());
    throttle.reset();
    EXPECT_FALSE(throttle.silenced());
    EXPECT_TRUE(throttle.allow(now));
}

}  // namespace
}  // namespace tn
