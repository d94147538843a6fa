// SPDX-License-Identifier: MIT

// The intervals between callbacks: every interval lands in a bin that holds
// it and is narrow enough for the percentiles a user reads; the percentiles
// and the longest of known sets of intervals; and the counting callback
// counting them only once the start-up is over.

#include <gtest/gtest.h>

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "run/CallbackIntervals.h"
#include "run/CountingCallback.h"

using namespace tandemo;

namespace {

// 64 frames at 44100 Hz, in nanoseconds and seconds.
constexpr std::int64_t PeriodNs = 1'451'247;
constexpr double Period = 64.0 / 44100.0;

// A percentile is the middle of its bin: within 0.4 % of the interval (half
// a bin of 1/128), or within a microsecond below 256 us, where the bins are
// a microsecond wide and the intervals are taken in whole microseconds.
void ExpectNear(double Seconds, double Expected)
{
    EXPECT_NEAR(Seconds, Expected, std::max(Expected * 0.004, 1e-6)) << Expected;
}

TEST(CallbackIntervals, EveryIntervalLiesInABinNarrowEnoughForIt)
{
    int Previous = -1;
    for (double Microseconds = 1.0; Microseconds < 1.5e8; Microseconds *= 1.003) {
        const auto Value = std::uint64_t(Microseconds);
        const int Bin = TCallbackIntervals::BinOf(Value);
        ASSERT_GE(Bin, 0);
        ASSERT_LT(Bin, TCallbackIntervals::Bins);
        // The bins go up with the intervals.
        ASSERT_GE(Bin, Previous) << Value;
        Previous = Bin;
        if (Bin == TCallbackIntervals::Bins - 1 &&
            Value >= TCallbackIntervals::BinStart(Bin) + TCallbackIntervals::BinWidth(Bin))
            continue; // beyond the last bin, which takes them all
        ASSERT_LE(TCallbackIntervals::BinStart(Bin), Value);
        ASSERT_LT(Value, TCallbackIntervals::BinStart(Bin) + TCallbackIntervals::BinWidth(Bin));
        ASSERT_LE(TCallbackIntervals::BinWidth(Bin), std::max<std::uint64_t>(1, Value / 128))
            << Value;
    }
    // The last bin starts beyond two minutes: a stall that long is counted
    // where it belongs.
    EXPECT_GT(TCallbackIntervals::BinStart(TCallbackIntervals::Bins - 1), 120'000'000u);
}

struct TIntervalRow {
    const char* Name;
    // Intervals in nanoseconds, each Times times.
    std::vector<std::pair<std::int64_t, int>> Intervals;
    std::int64_t P50, P99, Max; // nanoseconds
};

TEST(CallbackIntervals, PercentilesAndTheLongestOfKnownIntervals)
{
    constexpr std::int64_t Late = 2 * PeriodNs;
    const TIntervalRow Rows[] = {
        {"constant", {{PeriodNs, 1000}}, PeriodNs, PeriodNs, PeriodNs},
        // The 99th of a hundred is still on time; the longest is exact.
        {"one late in a hundred", {{PeriodNs, 99}, {Late, 1}}, PeriodNs, PeriodNs, Late},
        {"two late in a hundred", {{PeriodNs, 98}, {Late, 2}}, PeriodNs, Late, Late},
        // The nearest rank: half of three is the second.
        {"three", {{PeriodNs, 1}, {Late, 2}}, Late, Late, Late},
        // Beyond the last bin: the longest still to the nanosecond.
        {"a single long gap",
         {{PeriodNs, 499}, {200'000'000'000, 1}, {PeriodNs, 500}},
         PeriodNs,
         PeriodNs,
         200'000'000'000},
        // One frame at 48 kHz, where the bins are a microsecond wide.
        {"short buffers", {{20'833, 300}, {41'667, 100}}, 20'833, 41'667, 41'667},
    };
    for (const TIntervalRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        const auto Intervals = std::make_unique<TCallbackIntervals>();
        std::uint64_t Count = 0;
        for (const auto& [Nanoseconds, Times] : Row.Intervals)
            for (int Time = 0; Time < Times; ++Time, ++Count)
                Intervals->Add(Nanoseconds);
        EXPECT_EQ(Intervals->Count(), Count);
        ExpectNear(Intervals->Percentile(0.50), double(Row.P50) * 1e-9);
        ExpectNear(Intervals->Percentile(0.99), double(Row.P99) * 1e-9);
        const double Max = double(Row.Max) * 1e-9;
        EXPECT_DOUBLE_EQ(Intervals->Longest(), Max);

        const std::optional<TIntervalSpread> Spread = IntervalSpread(*Intervals, Period);
        ASSERT_TRUE(Spread);
        EXPECT_EQ(Spread->Count, Count);
        EXPECT_DOUBLE_EQ(Spread->P50Ms, Intervals->Percentile(0.50) * 1000.0);
        EXPECT_DOUBLE_EQ(Spread->P99Ms, Intervals->Percentile(0.99) * 1000.0);
        EXPECT_DOUBLE_EQ(Spread->MaxMs, Max * 1000.0);
        EXPECT_DOUBLE_EQ(Spread->P50Periods, Intervals->Percentile(0.50) / Period);
        EXPECT_DOUBLE_EQ(Spread->P99Periods, Intervals->Percentile(0.99) / Period);
        EXPECT_DOUBLE_EQ(Spread->MaxPeriods, Max / Period);
    }
}

TEST(CallbackIntervals, NoIntervalNoPeriodNoSpread)
{
    const auto Intervals = std::make_unique<TCallbackIntervals>();
    EXPECT_EQ(Intervals->Percentile(0.5), 0.0);
    EXPECT_FALSE(IntervalSpread(*Intervals, Period));
    Intervals->Add(PeriodNs);
    EXPECT_TRUE(IntervalSpread(*Intervals, Period));
    EXPECT_FALSE(IntervalSpread(*Intervals, 0.0));
}

int Silent(const void*, void*, unsigned long, const PaStreamCallbackTimeInfo*,
           PaStreamCallbackFlags, void*) TANDEMO_NONBLOCKING
{
    return paContinue;
}

// Calls the counting callback Calls times, a few milliseconds apart on the
// steady clock, with stream times a period apart.
void CallEvery(TStreamCounts& Counts, int Calls, std::chrono::milliseconds Apart)
{
    std::vector<float> In(2 * 64, 0.0f);
    std::vector<float> Out(2 * 64, 0.0f);
    for (int Call = 0; Call < Calls; ++Call) {
        if (Call > 0)
            std::this_thread::sleep_for(Apart);
        PaStreamCallbackTimeInfo Time{};
        Time.currentTime = Call * Period;
        EXPECT_EQ(CountingCallback(In.data(), Out.data(), 64, &Time, 0, &Counts), paContinue);
    }
}

// One call brings no interval; the intervals of the start-up are left out,
// and each one after it is the time between two calls as they came.
TEST(CountingCallbackIntervals, CountsTheIntervalsAfterTheStartUp)
{
    const auto Make = [](std::uint64_t StartupFrames) {
        auto Counts = std::make_unique<TStreamCounts>();
        Counts->Inner = Silent;
        Counts->InputChannels = 2;
        Counts->StartupFrames = StartupFrames;
        Counts->StartupSeconds = 1e9;
        return Counts;
    };
    const auto One = Make(0);
    CallEvery(*One, 1, {});
    EXPECT_EQ(One->Intervals.Count(), 0u);

    // Start-up over from the first frame: every interval counts.
    const auto Settled = Make(0);
    CallEvery(*Settled, 5, std::chrono::milliseconds(20));
    EXPECT_EQ(Settled->Intervals.Count(), 4u);
    EXPECT_GE(Settled->Intervals.Percentile(0.5), 0.020);
    EXPECT_GE(Settled->Intervals.Longest(), Settled->Intervals.Percentile(0.99));

    // Over once two buffers have gone: the calls from the third on count,
    // each with the interval before it.
    const auto Starting = Make(128);
    CallEvery(*Starting, 5, std::chrono::milliseconds(1));
    EXPECT_EQ(Starting->Intervals.Count(), 3u);
}

} // namespace
