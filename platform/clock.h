#pragma once

#include <cstdint>
#include <ctime>

namespace tn {

// The wall clock, behind an interface so that a test can set the time (an expired manifest, a check
// that is due) instead of waiting for it.
class IClock {
public:
    virtual ~IClock() = default;
    // Seconds since the epoch, UTC.
    virtual std::int64_t nowSeconds() const = 0;
};

// The system's clock.
class SystemClock final : public IClock {
public:
    std::int64_t nowSeconds() const override { return static_cast<std::int64_t>(std::time(nullptr)); }
};

}  // namespace tn
