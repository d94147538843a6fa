// SPDX-License-Identifier: MIT

#include "run/CallbackIntervals.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tandemo {

namespace {

constexpr std::uint64_t Linear = 2 * TCallbackIntervals::SubBins;
constexpr int LinearBits = std::bit_width(Linear - 1);

} // namespace

int TCallbackIntervals::BinOf(std::uint64_t Microseconds) TANDEMO_NONBLOCKING
{
    if (Microseconds < Linear)
        return int(Microseconds);
    // The top bits of the interval, SubBins to 2 * SubBins, below the
    // octave it lies in.
    const int Shift = std::bit_width(Microseconds) - LinearBits;
    if (Shift > Octaves)
        return Bins - 1;
    return SubBins * Shift + int(Microseconds >> Shift);
}

std::uint64_t TCallbackIntervals::BinStart(int Bin)
{
    if (std::uint64_t(Bin) < Linear)
        return std::uint64_t(Bin);
    const int Shift = Bin / SubBins - 1;
    return std::uint64_t(Bin - SubBins * Shift) << Shift;
}

std::uint64_t TCallbackIntervals::BinWidth(int Bin)
{
    if (std::uint64_t(Bin) < Linear)
        return 1;
    return std::uint64_t(1) << (Bin / SubBins - 1);
}

void TCallbackIntervals::Add(std::int64_t Nanoseconds) TANDEMO_NONBLOCKING
{
    // A steady clock does not go back; should one, the interval counts as none.
    const std::int64_t Interval = std::max<std::int64_t>(Nanoseconds, 0);
    // One writer: plain loads and stores, no read-modify-write needed.
    std::atomic<std::uint64_t>& Bin = Counts[BinOf(std::uint64_t(Interval) / 1000)];
    Bin.store(Bin.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (Interval > LongestNanoseconds.load(std::memory_order_relaxed))
        LongestNanoseconds.store(Interval, std::memory_order_relaxed);
    // The total goes last and releases the rest: a reader that sees it sees
    // the bins and the longest as they were.
    Total.store(Total.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

std::uint64_t TCallbackIntervals::Count() const
{
    return Total.load(std::memory_order_acquire);
}

double TCallbackIntervals::Longest() const
{
    return double(LongestNanoseconds.load(std::memory_order_relaxed)) * 1e-9;
}

double TCallbackIntervals::Percentile(double Fraction) const
{
    const std::uint64_t Counted = Count();
    if (Counted == 0)
        return 0.0;
    // The rank, from 1, of the interval asked for.
    const auto Rank = std::clamp<std::uint64_t>(
        std::uint64_t(std::ceil(std::clamp(Fraction, 0.0, 1.0) * double(Counted))), 1, Counted);
    const double Top = Longest();
    std::uint64_t Seen = 0;
    for (int Bin = 0; Bin < Bins; ++Bin) {
        // While the stream runs, bins may have moved on past the total read
        // above: they are only ever more, so the rank is still reached.
        Seen += Counts[Bin].load(std::memory_order_relaxed);
        if (Seen >= Rank) {
            const double Middle = (double(BinStart(Bin)) + double(BinWidth(Bin)) / 2.0) * 1e-6;
            return std::min(Middle, Top);
        }
    }
    return Top;
}

std::optional<TIntervalSpread> IntervalSpread(const TCallbackIntervals& Intervals,
                                              double PeriodSeconds)
{
    TIntervalSpread Spread;
    Spread.Count = Intervals.Count();
    if (Spread.Count == 0 || !(PeriodSeconds > 0.0))
        return std::nullopt;
    const double P50 = Intervals.Percentile(0.50);
    const double P99 = Intervals.Percentile(0.99);
    const double Max = Intervals.Longest();
    Spread.P50Ms = P50 * 1000.0;
    Spread.P99Ms = P99 * 1000.0;
    Spread.MaxMs = Max * 1000.0;
    Spread.P50Periods = P50 / PeriodSeconds;
    Spread.P99Periods = P99 / PeriodSeconds;
    Spread.MaxPeriods = Max / PeriodSeconds;
    return Spread;
}

} // namespace tandemo
