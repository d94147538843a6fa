// SPDX-License-Identifier: MIT

#pragma once

// Watches a running stream from a thread of its own while the face holds
// it: how long callbacks stay away, and the loop measurement's intake. The
// watch reads only the counters the callback keeps, and polls the loop's
// ring so that the analysis follows the recording as it comes.

#include <atomic>
#include <thread>

#include "loopback/LoopMeasure.h"
#include "run/CountingCallback.h"

namespace tandemo {

class TStreamWatch {
public:
    // Starts watching; Loop may be null. Both must outlive the watch.
    TStreamWatch(const TStreamCounts& Counts, TLoopMeasure* Loop);
    // Stops the thread once it has taken in the loop's last frames.
    ~TStreamWatch();
    TStreamWatch(const TStreamWatch&) = delete;
    TStreamWatch& operator=(const TStreamWatch&) = delete;

    // The longest time, in seconds, in which no callback came once the
    // first had.
    [[nodiscard]] double LongestGap() const { return Longest.load(); }

private:
    void Watch(const TStreamCounts& Counts, TLoopMeasure* Loop);

    std::atomic<bool> Done{false};
    std::atomic<double> Longest{0.0};
    std::thread Thread;
};

} // namespace tandemo
