// SPDX-License-Identifier: MIT

#pragma once

// The intervals between a stream's callbacks, as a DAW user reads them: how
// late, how often. The audio thread adds each interval to a fixed histogram
// of counters, without a lock or an allocation, and keeps the longest one
// exactly. One writer, the audio thread; any thread reads, while the stream
// runs (a live figure, a little behind) or once it has stopped (whole).
//
// The bins are a microsecond wide up to 256 us and then 128 to an octave,
// so that any interval's bin is at most 1/128 (0.8 %) of it wide: a
// percentile, given as the middle of its bin, is within 0.4 % or half a
// microsecond of the true one. Intervals beyond the last bin (some two
// minutes) are counted in it; the longest is kept apart, to the nanosecond.

#include <atomic>
#include <cstdint>
#include <optional>

#include "realtime/Realtime.h"

namespace tandemo {

class TCallbackIntervals {
public:
    // Bins per octave, and octaves above the first 2 * SubBins microseconds.
    static constexpr int SubBins = 128;
    static constexpr int Octaves = 19;
    static constexpr int Bins = SubBins * (Octaves + 2);

    // Counts one interval. The audio thread's only call.
    void Add(std::int64_t Nanoseconds) TANDEMO_NONBLOCKING;

    // The intervals counted so far.
    [[nodiscard]] std::uint64_t Count() const;
    // The shortest interval, in seconds, that at least Fraction (0..1) of
    // the intervals are no longer than (the nearest rank): the middle of
    // its bin, never beyond the longest. Zero when none was counted.
    [[nodiscard]] double Percentile(double Fraction) const;
    // The longest interval, in seconds.
    [[nodiscard]] double Longest() const;

    // The bin of an interval of that many whole microseconds, and the
    // first microsecond and the width of a bin.
    [[nodiscard]] static int BinOf(std::uint64_t Microseconds) TANDEMO_NONBLOCKING;
    [[nodiscard]] static std::uint64_t BinStart(int Bin);
    [[nodiscard]] static std::uint64_t BinWidth(int Bin);

private:
    std::atomic<std::uint64_t> Counts[Bins] = {};
    std::atomic<std::uint64_t> Total{0};
    std::atomic<std::int64_t> LongestNanoseconds{0};

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    static_assert(std::atomic<std::int64_t>::is_always_lock_free);
};

// The spread of a stream's callback intervals: the 50th and the 99th
// percentile and the longest, in milliseconds and in periods (an interval
// over the duration of one buffer), and how many intervals there were.
struct TIntervalSpread {
    double P50Ms = 0.0;
    double P99Ms = 0.0;
    double MaxMs = 0.0;
    double P50Periods = 0.0;
    double P99Periods = 0.0;
    double MaxPeriods = 0.0;
    std::uint64_t Count = 0;
};

// The spread of what Intervals counted, with periods of PeriodSeconds;
// nothing when no interval was counted or the period is not positive.
[[nodiscard]] std::optional<TIntervalSpread> IntervalSpread(const TCallbackIntervals& Intervals,
                                                            double PeriodSeconds);

} // namespace tandemo
