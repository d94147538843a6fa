// SPDX-License-Identifier: MIT

#include "rtsan/BrokenCallbacks.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "Tandemomain/WireCallback.h"

// The run-time test builds every copy with the compiler's function-effect
// analysis silenced, so that only the sanitizer stands between them and the
// audio thread. The compile-time test builds one copy at a time
// (BROKEN_ONLY = 1, 2 or 3; 0 for none) with the analysis on and expects it
// to be rejected.
#ifdef BROKEN_ONLY
#define BROKEN(N) (BROKEN_ONLY == (N))
#else
#define BROKEN(N) 1
#endif

namespace {

[[maybe_unused]] float* volatile Scratch = nullptr;
[[maybe_unused]] std::mutex SharedLock;

} // namespace

#if BROKEN(1)
int AllocatingCallback(const void* Input, void* Output, unsigned long FrameCount,
                       const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                       void* UserData) TANDEMO_NONBLOCKING
{
    delete[] Scratch;
    Scratch = new float[FrameCount];
    return WireCallback(Input, Output, FrameCount, TimeInfo, StatusFlags, UserData);
}
#endif

#if BROKEN(2)
int LockingCallback(const void* Input, void* Output, unsigned long FrameCount,
                    const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                    void* UserData) TANDEMO_NONBLOCKING
{
    const std::lock_guard<std::mutex> Hold(SharedLock);
    return WireCallback(Input, Output, FrameCount, TimeInfo, StatusFlags, UserData);
}
#endif

#if BROKEN(3)
int SleepingCallback(const void* Input, void* Output, unsigned long FrameCount,
                     const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                     void* UserData) TANDEMO_NONBLOCKING
{
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    return WireCallback(Input, Output, FrameCount, TimeInfo, StatusFlags, UserData);
}
#endif
