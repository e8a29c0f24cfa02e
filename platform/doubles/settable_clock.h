#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace tn {

// A clock that reads what the test set, and moves only when the test moves it.
class SettableClock final : public IClock {
public:
    explicit SettableClock(std::int64_t now = 0) : now_(now) {}
    std::int64_t nowSeconds() const override { return now_; }
    void set(std::int64_t now) { now_ = now; }
    void advance(std::int64_t seconds) { now_ += seconds; }

private:
    std::int64_t now_;
};

}  // namespace tn
