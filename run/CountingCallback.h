// SPDX-License-Identifier: MIT

#pragma once

// A stream callback that counts what a stream does around another callback:
// calls, frames, the status flags by kind, and the stream times of the first
// and the last call. The check reads the counts from its own thread while
// the stream runs and after it has stopped.

#include <portaudio.h>

#include <atomic>
#include <cstdint>

#include "Realtime.h"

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

struct TStreamCounts {
    // The callback that does the work and its own user data.
    TNonblockingCallback Inner = nullptr;
    void* InnerData = nullptr;

    std::atomic<std::uint64_t> Callbacks{0};
    std::atomic<std::uint64_t> Frames{0};
    std::atomic<std::uint64_t> Flags[StatusFlagKinds] = {};
    // Stream times in seconds; NaN until a call brings one.
    std::atomic<double> FirstTime{__builtin_nan("")};
    std::atomic<double> LastTime{__builtin_nan("")};

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    static_assert(std::atomic<double>::is_always_lock_free);
};

// Counts the call into the TStreamCounts behind UserData, then hands the
// call to its inner callback and returns what that returns.
int CountingCallback(const void* Input, void* Output, unsigned long FrameCount,
                     const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                     void* UserData) TANDEMO_NONBLOCKING;

} // namespace tandemo
