// SPDX-License-Identifier: MIT

#include "CountingCallback.h"

#include <cmath>

namespace tandemo {

int CountingCallback(const void* Input, void* Output, unsigned long FrameCount,
                     const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                     void* UserData) TANDEMO_NONBLOCKING
{
    auto& Counts = *static_cast<TStreamCounts*>(UserData);
    // One writer: plain loads and stores, no read-modify-write needed.
    const auto Bump = [](std::atomic<std::uint64_t>& Count, std::uint64_t By) TANDEMO_NONBLOCKING {
        Count.store(Count.load(std::memory_order_relaxed) + By, std::memory_order_relaxed);
    };
    constexpr PaStreamCallbackFlags Kinds[StatusFlagKinds] = {
        paInputUnderflow, paInputOverflow, paOutputUnderflow, paOutputOverflow, paPrimingOutput};
    for (int Kind = 0; Kind < StatusFlagKinds; ++Kind)
        if ((StatusFlags & Kinds[Kind]) != 0)
            Bump(Counts.Flags[Kind], 1);
    if (TimeInfo != nullptr) {
        if (std::isnan(Counts.FirstTime.load(std::memory_order_relaxed)))
            Counts.FirstTime.store(TimeInfo->currentTime, std::memory_order_relaxed);
        Counts.LastTime.store(TimeInfo->currentTime, std::memory_order_relaxed);
    }
    Bump(Counts.Frames, FrameCount);
    // The count of calls goes last and releases the rest: a reader that sees
    // it sees the call's other counts.
    Counts.Callbacks.store(Counts.Callbacks.load(std::memory_order_relaxed) + 1,
                           std::memory_order_release);
    return Counts.Inner(Input, Output, FrameCount, TimeInfo, StatusFlags, Counts.InnerData);
}

} // namespace tandemo
