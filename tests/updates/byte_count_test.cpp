/*
 * Checks FormatByteCount against a table running from negative counts and zero up to the int32
 * limits, and checks that the decimal separator can be swapped for another character.
 */
#include "updates/byte_count.h"

#include <gtest/gtest.h>

#include <climits>

namespace tn {
namespace {

TEST(FormatByteCount, FollowsItsTable) {
    struct Case {
        std::int32_t n;
        const char* text;
    };
    // Counts of 1073741824 and above give an empty string; below 1024 the count is printed whole,
    // even when it is negative.
    const Case cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {-1, "-1 bytes"},
        {INT32_MIN, "-2147483648 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1152, "1.13 KB"},        // 1.125: half away from zero
        {1048575, "1024.00 KB"},  // just under a megabyte rounds up in its own unit
        {1048576, "1.00 MB"},
        {1572864, "1.50 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, ""},
        {INT32_MAX, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatByteCount(c.n), c.text) << c.n;
}

TEST(FormatByteCount, UsesTheGivenDecimalSeparator) {
    EXPECT_EQ(FormatByteCount(1536, ','), "1,50 KB");
    EXPECT_EQ(FormatByteCount(1000, ','), "1000 bytes");
}

}  // namespace
}  // namespace tn
