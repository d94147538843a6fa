// SPDX-License-Identifier: MIT

#pragma once

// What a running stream has done so far, read from its counters while the
// face holds it: for a progress line that moves while the stream runs. The
// reading only loads the counters the callback keeps; it never touches the
// callback or waits on it.

#include <cstdint>
#include <optional>

#include "loopback/LoopAnalysis.h"
#include "run/CountingCallback.h"

namespace tandemo {

class TLoopMeasure;

struct TLiveFigures {
    // Seconds the stream has been held so far.
    double HeldSeconds = 0.0;
    std::uint64_t Callbacks = 0;
    std::uint64_t Frames = 0;
    // Status flags that tell of lost or made-up audio (input and output
    // under- and overflows) raised once the stream's start-up was over.
    std::uint64_t Glitches = 0;
    // With a loop measured: what its analysis has found so far (the delay
    // once the signal has come back, the frames lost and inserted); nothing
    // for a stream that measures no loop.
    std::optional<TLoopProgress> Loop;
    // The rate the stream runs at, for the loop's delay in milliseconds.
    double SampleRate = 0.0;
};

// A view of one running stream's counters, and of its loop's progress when
// it measures one, valid while the hold that was given it lasts.
class TLiveStream {
public:
    explicit TLiveStream(const TStreamCounts& Of, const TLoopMeasure* Measuring = nullptr,
                         double Rate = 0.0)
        : Counts(Of), Loop(Measuring), SampleRate(Rate)
    {
    }

    // The counters now, with HeldSeconds as the holder measured them.
    [[nodiscard]] TLiveFigures Read(double HeldSeconds) const;

private:
    const TStreamCounts& Counts;
    const TLoopMeasure* Loop;
    double SampleRate;
};

// The glitches among a stream's late status flags, by TStatusFlag.
[[nodiscard]] std::uint64_t GlitchesOf(const std::uint64_t (&LateFlags)[StatusFlagKinds]);

} // namespace tandemo
