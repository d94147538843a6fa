// SPDX-License-Identifier: MIT

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "text/Number.h"

namespace tandemo {
namespace {

// Each figure against what printf writes in the C locale: the one form
// every face prints, the window under any locale included.
TEST(Number, FixedAndShortAsPrintfInTheCLocale)
{
    // Signs and ties are the hard inputs here. The sign of -0.04 survives rounding, giving "-0.0"
    // to one decimal. 1.25 is an exact tie to one decimal, while 2.675 is stored slightly below
    // its tie and gives "2.67" to two.
    const double Values[] = {0.0,       -0.0,    0.5,         1.25,  2.675, -0.04,
                             5.8049,    44100.0, 48000.5,     1e-7,  1e21,  123456.0,
                             1234567.0, -9992.0, 0.000123456, 6.0625};
    for (const double Value : Values) {
        for (int Decimals = 0; Decimals <= 4; ++Decimals) {
            // The longest text is 1e21 to four decimals: 22 digits, a point and four more, 27
            // characters.
            char Expected[128];
            std::snprintf(Expected, sizeof Expected, "%.*f", Decimals, Value);
            EXPECT_EQ(Fixed(Value, Decimals), Expected) << Value << " to " << Decimals;
        }
        char Expected[128];
        // Six significant digits: 123456 stays whole, 1234567 becomes 1.23457e+06.
        std::snprintf(Expected, sizeof Expected, "%g", Value);
        EXPECT_EQ(Short(Value), Expected) << Value;
    }
    // Written out rather than taken from printf, which may spell these differently by platform.
    EXPECT_EQ(Fixed(std::numeric_limits<double>::infinity(), 1), "inf");
    EXPECT_EQ(Fixed(-std::numeric_limits<double>::infinity(), 1), "-inf");
    EXPECT_EQ(Fixed(std::nan(""), 2), "nan");
}

TEST(Number, HexAsPrintf)
{
    for (const std::uint32_t Bits : {0u, 1u, 0x7fc00000u, 0x80000000u, 0xffffffffu, 0xabcu}) {
        char Expected[16];
        std::snprintf(Expected, sizeof Expected, "0x%08x", unsigned(Bits));
        EXPECT_EQ(Hex(Bits), Expected);
    }
}

TEST(Number, CountsAndJoins)
{
    EXPECT_EQ(Counted(1, "frame", "frames"), "1 frame");
    EXPECT_EQ(Counted(0, "frame", "frames"), "0 frames");
    // Just 1 takes the singular; -1 is plural like 0.
    EXPECT_EQ(Counted(-1, "frame", "frames"), "-1 frames");
    EXPECT_EQ(Joined({}, "; "), "");
    EXPECT_EQ(Joined({"a"}, "; "), "a");
    // An empty part keeps its separators, hence two spaces.
    EXPECT_EQ(Joined({"a", "", "c"}, " "), "a  c");
}

} // namespace
} // namespace tandemo
