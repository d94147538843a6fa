// SPDX-License-Identifier: MIT

// The state the window shares with the audio thread (SharedState.h): the
// stream clock, the count of callbacks, and the configuration a stream is
// opened with.

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include "Tandemomain/SharedState.h"
#include "Tandemomain/WireCallback.h"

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

TEST(DuplexSetup, IsAllZeroUntilATestFillsIt)
{
    const TDuplexSetup Setup;
    EXPECT_FALSE(Setup.InputNonInterleaved);
    EXPECT_FALSE(Setup.OutputNonInterleaved);
    EXPECT_EQ(Setup.InputChannels, 0);
    EXPECT_EQ(Setup.OutputChannels, 0);
    EXPECT_EQ(Setup.FramesPerCallback, 0);
}

// One thread publishes times whose two 32-bit halves both carry the same
// sequence number; the reader must only ever see a whole published time or
// "no time yet", never the high half of one time with the low half of another.
TEST(StreamClock, AReadRacingAPublishNeverYieldsAMixture)
{
    TStreamClock Clock;
    const auto TimeNumber = [](std::uint32_t I) {
        return std::bit_cast<double>((std::uint64_t(0x40000000u | I) << 32) | I);
    };
    std::atomic<bool> Stop{false};
    std::thread Writer([&] {
        for (std::uint32_t I = 1; !Stop.load(std::memory_order_relaxed); I = (I + 1) & 0xFFFFFu) {
            if (I % 1024 == 0)
                Clock.Clear();
            else
                Clock.Publish(TimeNumber(I));
        }
    });
    // Read until plenty of published times have been seen, or for at most a
    // few seconds on a busy machine.
    std::uint64_t Times = 0;
    std::uint64_t Mixed = 0;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Times < 200000 && std::chrono::steady_clock::now() < Deadline) {
        const std::optional<double> Time = Clock.Read();
        if (!Time)
            continue;
        ++Times;
        const auto Bits = std::bit_cast<std::uint64_t>(*Time);
        if (((Bits >> 32) & 0xFFFFFu) != (Bits & 0xFFFFFFFFu))
            ++Mixed;
    }
    Stop = true;
    Writer.join();
    EXPECT_EQ(Mixed, 0u);
    EXPECT_GT(Times, 0u);
}

// Every call of the callback counts, also one that has nothing to copy or
// no time to publish: a running stream always moves the count.
TEST(CallbackCount, EveryCallOfTheCallbackCountsOnce)
{
    TDuplexSetup Setup{false, false, 2, 2, 64};
    float In[4] = {};
    float Out[4] = {};
    PaStreamCallbackTimeInfo Time{};
    const std::uint64_t Before = CallbackCount.Read();
    WireCallback(In, Out, 2, &Time, 0, &Setup);
    EXPECT_EQ(CallbackCount.Read(), Before + 1);
    WireCallback(nullptr, Out, 2, nullptr, 0, &Setup);
    WireCallback(In, Out, 0, &Time, paInputOverflow, &Setup);
    EXPECT_EQ(CallbackCount.Read(), Before + 3);
}

} // namespace
