/*
 * Formats a byte count as bytes, KB or MB using integer arithmetic widened to 64 bits.
 */
#include "updates/byte_count.h"

namespace tn {
namespace {

// n / unit with two decimals, for 0 < unit <= n.
std::string hundredths(std::int64_t n, std::int64_t unit, char separator) {
    // Adding half a unit before dividing rounds to the nearest hundredth. For 1536 bytes, (153600
    // + 512) / 1024 = 150, giving "1.50". For 1048575 the result is 102400, giving "1024.00".
    const std::int64_t rounded = (n * 100 + unit / 2) / unit;
    const std::int64_t cents = rounded % 100;
    return std::to_string(rounded / 100) + separator + (cents < 10 ? "0" : "") + std::to_string(cents);
}

}  // namespace

std::string FormatByteCount(std::int32_t n, char decimal_separator) {
    constexpr std::int64_t kKilo = 1024;
    constexpr std::int64_t kMega = 1024 * 1024;
    constexpr std::int64_t kGiga = 1024 * 1024 * 1024;
    if (n < kKilo) return std::to_string(n) + " bytes";
    if (n < kMega) return hundredths(n, kKilo, decimal_separator) + " KB";
    if (n < kGiga) return hundredths(n, kMega, decimal_separator) + " MB";
    return {};
}

}  // namespace tn
