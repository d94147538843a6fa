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
        if (std::chrono::steady_clock::now() >= Deadline)
            return false;
        if (Hook)
            Hook();
        std::this_thread::sleep_for(TLibraryThread::HookPeriod);
    }
    return true;
}

// The library's word on a stream it may no longer run.
PaError GoneOrStalled(PaError Active)
{
    if (Active < 0)
        return Active;
    return Active == 1 ? paTimedOut : paDeviceUnavailable;
}

} // namespace

PaError CheckStreamRuns(PaStream* Stream, TLibraryThread& Library,
                        const std::atomic<std::uint64_t>& Callbacks,
                        std::chrono::milliseconds CallBound, std::chrono::milliseconds StallBound,
                        const TLibraryThread::TWaitHook& Hook, bool* Overran)
{
    const auto IsActive = [Stream] { return Pa_IsStreamActive(Stream); };
    const auto Ask = [&] {
        TCallEnd End = TCallEnd::Returned;
        const PaError Active = Library.Run(IsActive, CallBound, Hook, &End);
        if (End == TCallEnd::Overran && Overran != nullptr)
            *Overran = true;
        return Active;
    };
    const std::uint64_t Before = Callbacks.load(std::memory_order_relaxed);
    const PaError Active = Ask();
    if (Active != 1)
        return GoneOrStalled(Active);
    if (CalledBack(Callbacks, Before, StallBound, Hook))
        return paNoError;
    // Gone while we waited, or stalled.
    return GoneOrStalled(Ask());
}

} // namespace tandemo
