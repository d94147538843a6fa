// SPDX-License-Identifier: MIT

// The stream clock the window shares with the audio thread
// (SharedState.h): what it holds and hands over.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Tandemomain/SharedState.h"

namespace {

TEST(StreamClock, HoldsNoTimeUntilATimeIsPublished)
{
    TStreamClock Clock;
    EXPECT_FALSE(Clock.Read().has_value());
    Clock.Publish(12.5);
    EXPECT_EQ(Clock.Read(), 12.5);
    Clock.Clear();
    EXPECT_FALSE(Clock.Read().has_value());
}

TEST(StreamClock, KeepsEveryTimeItIsGiven)
{
    TStreamClock Clock;
    for (const double Time :
         {0.0, -0.0, -3.0, 1e-310, 4294967295.4, std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::max()}) {
        Clock.Publish(Time);
        ASSERT_TRUE(Clock.Read().has_value());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*Clock.Read()), std::bit_cast<std::uint64_t>(Time));
    }
    // A NaN is a time too: the display decides what to do with it.
    Clock.Publish(std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(Clock.Read().has_value());
    EXPECT_TRUE(std::isnan(*Clock.Read()));
}

} // namespace
