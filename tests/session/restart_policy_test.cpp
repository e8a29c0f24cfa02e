#include "restart_policy.h"

#include <gtest/gtest.h>

namespace tn::session {
namespace {

using namespace std::chrono_literals;
using Clock = RestartPolicy::Clock;

TEST(RestartPolicy, OnlyAPurposefulExitEndsTheSession) {
    const struct {
        ShellEnd end;
        SessionStep step;
    } cases[] = {
        {{false, 0}, SessionStep::End},      // "Exit Program", a close from outside, a second start
        {{false, 1}, SessionStep::Restart},  // an X connection lost, an uncaught failure
        {{false, 2}, SessionStep::Restart},  // a broken settings file (bounded by the limit)
        {{true, 11}, SessionStep::Restart},  // a crash
        {{true, 9}, SessionStep::Restart},   // an out-of-memory kill
        {{true, 0}, SessionStep::Restart},   // signaled is what counts, not the number
    };
    for (const auto& c : cases) {
        RestartPolicy policy(5, 60s);
        EXPECT_EQ(policy.onShellEnd(c.end, Clock::time_point{}), c.step)
            << "signaled " << c.end.signaled << " code " << c.end.code;
    }
}

TEST(RestartPolicy, GivesUpAfterTooManyRestartsInTheWindowAndForgetsOldOnes) {
    RestartPolicy policy(3, 60s);
    const Clock::time_point t0{};
    const ShellEnd crash{true, 11};
    EXPECT_EQ(policy.onShellEnd(crash, t0), SessionStep::Restart);
    EXPECT_EQ(policy.onShellEnd(crash, t0 + 10s), SessionStep::Restart);
    EXPECT_EQ(policy.onShellEnd(crash, t0 + 20s), SessionStep::Restart);
    EXPECT_EQ(policy.onShellEnd(crash, t0 + 30s), SessionStep::GiveUp);
    // A normal exit is never refused, however many crashes came before.
    EXPECT_EQ(policy.onShellEnd({false, 0}, t0 + 31s), SessionStep::End);
    // Sixty seconds after the first restart it has left the window: one more is allowed, not two.
    EXPECT_EQ(policy.onShellEnd(crash, t0 + 60s), SessionStep::Restart);
    EXPECT_EQ(policy.onShellEnd(crash, t0 + 61s), SessionStep::GiveUp);
    // Long after, a crash restarts again.
    EXPECT_EQ(policy.onShellEnd(crash, t0 + 10min), SessionStep::Restart);
}

}  // namespace
}  // namespace tn::session
