// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <limits>

#include "Tandemomain/ClockCaption.h"

namespace {

// Pairs the seconds handed to ClockCaption with the text it must return.
struct Reading {
    double Seconds;
    const char* Caption; // nullptr: the caption stays as it was
};

// Rounding comes before the split into fields and before the range check: 59.5 becomes 60 and
// shows 0:1:0, and -0.5 rounds to zero and is shown, while -0.6 rounds to -1 and has no caption.
TEST(ClockCaption, RoundsHalfToEvenAndShowsHoursMinutesSeconds)
{
    const double Nan = std::numeric_limits<double>::quiet_NaN();
    const double Inf = std::numeric_limits<double>::infinity();
    // The top is the largest 32-bit unsigned count: 4294967295 is 1193046 h, 28 min and 15 s. Half
    // a second more rounds to 4294967296, which is refused.
    const Reading Table[] = {
        {0.4, "0:0:0"},
        {0.5, "0:0:0"},
        {1.5, "0:0:2"},
        {2.5, "0:0:2"},
        {3.5, "0:0:4"},
        {7.0, "0:0:7"},
        {59.5, "0:1:0"},
        {3600 + 2 * 60 + 5.2, "1:2:5"},
        {24 * 3600 - 0.4, "24:0:0"},
        {25 * 3600 + 60 + 1, "25:1:1"},
        {4294967295.0, "1193046:28:15"},
        {4294967295.5, nullptr},
        {4294967296.0, nullptr},
        {-0.5, "0:0:0"},
        {-0.0, "0:0:0"},
        {-0.6, nullptr},
        {-1.0, nullptr},
        {Nan, nullptr},
        {-Nan, nullptr},
        {Inf, nullptr},
        {-Inf, nullptr},
    };
    for (const Reading& Row : Table) {
        const std::optional<std::string> Caption = ClockCaption(Row.Seconds);
        if (Row.Caption == nullptr)
            EXPECT_FALSE(Caption.has_value()) << Row.Seconds << " gave " << Caption.value_or("");
        else
            EXPECT_EQ(Caption.value_or("(none)"), Row.Caption) << Row.Seconds;
    }
}

} // namespace
