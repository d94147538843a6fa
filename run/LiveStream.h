// SPDX-License-Identifier: MIT

#pragma once

// What a running stream has done so far, read from its counters while the
// face holds it: for a progress line that moves while the stream runs. The
// reading only loads the counters the callback keeps; it never touches the
// callback or waits on it.

#include <cstdint>

#include "run/CountingCallback.h"

namespace tandemo {

struct TLiveFigures {
    // Seconds the stream has been held so far.
    double HeldSeconds = 0.0;
    std::uint64_t Callbacks = 0;
    std::uint64_t Frames = 0;
    // Status flags that tell of lost or made-up audio (input and output
    // under- and overflows) raised once the stream's start-up was over.
    std::uint64_t Glitches = 0;
};

// A view of one running stream's counters, valid while the hold that was
// given it lasts.
class TLiveStream {
public:
    explicit TLiveStream(const TStreamCounts& Of) : Counts(Of) {}

    // The counters now, with HeldSeconds as the holder measured them.
    [[nodiscard]] TLiveFigures Read(double HeldSeconds) const;

private:
    const TStreamCounts& Counts;
};

// The glitches among a stream's late status flags, by TStatusFlag.
[[nodiscard]] std::uint64_t GlitchesOf(const std::uint64_t (&LateFlags)[StatusFlagKinds]);

} // namespace tandemo
