#pragma once

#include <cstdint>
#include <string>

namespace tn {

// A byte count as the update progress shows it: "1023 bytes", "1.50 KB", "3.25 MB"; a count of 1 GiB
// or more gives an empty text. Kilo- and megabytes keep two decimals, rounded half away from zero,
// with decimal_separator between the whole part and the decimals.
std::string FormatByteCount(std::int32_t n, char decimal_separator = '.');

}  // namespace tn
