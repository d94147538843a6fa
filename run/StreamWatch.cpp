// SPDX-License-Identifier: MIT

#include "run/StreamWatch.h"

#include <chrono>
#include <cstdint>

namespace tandemo {

using namespace std::chrono_literals;

// Thread is the last member declared, so Done and Longest are initialised before Watch can touch
// them.
TStreamWatch::TStreamWatch(const TStreamCounts& Counts, TLoopMeasure* Loop)
    : Thread([this, &Counts, Loop] { Watch(Counts, Loop); })
{
}

TStreamWatch::~TStreamWatch()
{
    Done = true;
    Thread.join();
}

void TStreamWatch::Watch(const TStreamCounts& Counts, TLoopMeasure* Loop)
{
    std::uint64_t Seen = 0;
    auto LastMove = std::chrono::steady_clock::now();
    auto LastPoll = LastMove;
    while (!Done.load()) {
        std::this_thread::sleep_for(10ms);
        const auto Now = std::chrono::steady_clock::now();
        const std::uint64_t Count = Counts.Callbacks.load(std::memory_order_acquire);
        if (Count != Seen) {
            Seen = Count;
            LastMove = Now;
        } else if (Seen > 0) {
            // Measured anew at each look while the count stands still, so a gap that no later
            // callback ends is counted too.
            const double Gap = std::chrono::duration<double>(Now - LastMove).count();
            if (Gap > Longest.load())
                Longest = Gap;
        }
        if (Loop != nullptr && Now - LastPoll >= 50ms) {
            Loop->Poll();
            LastPoll = Now;
        }
    }
    // Takes in the frames that came since the last timed poll, which the loop leaves behind once
    // Done is set.
    if (Loop != nullptr)
        Loop->Poll();
}

} // namespace tandemo
