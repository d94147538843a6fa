// SPDX-License-Identifier: MIT

#include "library/StallCheck.h"

#include <cstdint>
#include <thread>

namespace tandemo {

namespace {

// Whether the callback count moves past Before within Bound.
bool CalledBack(const std::atomic<std::uint64_t>& Callbacks, std::uint64_t Before,
                std::chrono::milliseconds Bound, const TLibraryThread::TWaitHook& Hook)
{
    const auto Deadline = std::chrono::steady_clock::now() + Bound;
    while (Callbacks.load(std::memory_order_relaxed) == Before) {
        // Tested only after the count was found unchanged, so a callback that came during the last
        // sleep still counts, even past the deadline.
        if (std::chrono::steady_clock::now() >= Deadline)
            return false;
        if (Hook)
            Hook();
        std::this_thread::sleep_for(TLibraryThread::HookPeriod);
    }
    return true;
}

// The library's word on a stream it may no longer run.
TCallResult GoneOrStalled(TCallResult Active)
{
    // An answer of 1 (active, yet no callback came) becomes paTimedOut and 0 becomes
    // paDeviceUnavailable; negative error codes and calls that did not return pass through
    // unchanged.
    if (Active.Returned() && Active.Code >= 0)
        Active.Code = Active.Code == 1 ? paTimedOut : paDeviceUnavailable;
    return Active;
}

} // namespace

// May wait for about twice CallBound plus StallBound, since a silent callback leads to a second
// question.
TCallResult CheckStreamRuns(PaStream* Stream, TLibraryThread& Library,
                            const std::atomic<std::uint64_t>& Callbacks,
                            std::chrono::milliseconds CallBound,
                            std::chrono::milliseconds StallBound,
                            const TLibraryThread::TWaitHook& Hook)
{
    const auto Ask = [&] {
        // Stream is captured by value because an overrun call outlives this frame.
        return Library.Run([Stream] { return Pa_IsStreamActive(Stream); }, CallBound, Hook);
    };
    // Read before asking, so a callback that runs while the library answers already counts.
    const std::uint64_t Before = Callbacks.load(std::memory_order_relaxed);
    const TCallResult Active = Ask();
    if (!Active.Gave(1))
        return GoneOrStalled(Active);
    if (CalledBack(Callbacks, Before, StallBound, Hook))
        return {TCallEnd::Returned, paNoError};
    // Gone while we waited, or stalled.
    return GoneOrStalled(Ask());
}

} // namespace tandemo
