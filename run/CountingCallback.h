// SPDX-License-Identifier: MIT

#pragma once

// A stream callback that measures what a stream does around another
// callback: calls, frames, the status flags by kind (and those raised once
// the stream's start-up is over), the stream times of the first and the last
// call, the peak level of each input channel, and the intervals between
// the calls once the start-up is over. The run reads the counts from its
// own threads while the stream runs and after it has stopped.

#include <portaudio.h>

#include <atomic>
#include <cstdint>
#include <limits>

#include "loopback/SampleFormat.h"
#include "run/CallbackIntervals.h"
#include "realtime/Realtime.h"

namespace tandemo {

using TNonblockingCallback = int (*)(const void*, void*, unsigned long,
                                     const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
                                     void*) TANDEMO_NONBLOCKING;

enum TStatusFlag {
    InputUnderflow,
    InputOverflow,
    OutputUnderflow,
    OutputOverflow,
    PrimingOutput,
    StatusFlagKinds
};

// Input channels whose peak level is measured.
inline constexpr int MeasuredChannels = 2;

struct TStreamCounts {
    // Set while no stream runs. The callback that does the work and its own
    // user data; the input's layout, for the peak levels; and the start-up:
    // callbacks that begin within StartupFrames of audio and StartupSeconds
    // of stream time from the first. A stream that crawls (few frames in
    // much time) leaves its start-up by its clock.
    TNonblockingCallback Inner = nullptr;
    void* InnerData = nullptr;
    bool InputNonInterleaved = false;
    int InputChannels = 0;
    TSampleFormat InputFormat = TSampleFormat::Float32;
    std::uint64_t StartupFrames = 0;
    double StartupSeconds = 0.0;

    std::atomic<std::uint64_t> Callbacks{0};
    std::atomic<std::uint64_t> Frames{0};
    std::atomic<std::uint64_t> Flags[StatusFlagKinds] = {};
    // Of those, the ones in callbacks that began after the start-up.
    std::atomic<std::uint64_t> LateFlags[StatusFlagKinds] = {};
    // Stream times in seconds; NaN until a call brings one.
    std::atomic<double> FirstTime{__builtin_nan("")};
    std::atomic<double> LastTime{__builtin_nan("")};
    // The largest finite magnitude seen on each input channel, as the bits
    // of a non-negative float (infinities and NaNs have no level and are left
    // out): for such floats the bits order as the values do.
    std::atomic<std::uint32_t> PeakBits[MeasuredChannels] = {};
    // The intervals between callbacks that began after the start-up, on
    // the steady clock, and when the last call came on it, in nanoseconds
    // (NoCallYet before the first).
    static constexpr std::int64_t NoCallYet = std::numeric_limits<std::int64_t>::min();
    TCallbackIntervals Intervals;
    std::atomic<std::int64_t> LastCallNanoseconds{NoCallYet};

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
    static_assert(std::atomic<double>::is_always_lock_free);
    static_assert(std::atomic<std::int64_t>::is_always_lock_free);
};

// Counts the call into the TStreamCounts behind UserData, then hands the
// call to its inner callback and returns what that returns.
int CountingCallback(const void* Input, void* Output, unsigned long FrameCount,
                     const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                     void* UserData) TANDEMO_NONBLOCKING;

// The peak a channel's PeakBits hold, in dB relative to full scale (1.0);
// minus infinity for digital silence.
[[nodiscard]] double PeakDbfs(std::uint32_t PeakBits);

} // namespace tandemo
