// SPDX-License-Identifier: MIT

#include "run/LiveStream.h"

#include "loopback/LoopMeasure.h"

namespace tandemo {

namespace {

// Priming is the library filling the output before the stream starts, not
// audio lost.
constexpr TStatusFlag GlitchFlags[] = {InputUnderflow, InputOverflow, OutputUnderflow,
                                       OutputOverflow};

} // namespace

TLiveFigures TLiveStream::Read(double HeldSeconds) const
{
    TLiveFigures Figures;
    Figures.HeldSeconds = HeldSeconds;
    Figures.Callbacks = Counts.Callbacks.load(std::memory_order_acquire);
    Figures.Frames = Counts.Frames.load(std::memory_order_relaxed);
    for (const TStatusFlag Kind : GlitchFlags)
        Figures.Glitches += Counts.LateFlags[Kind].load(std::memory_order_relaxed);
    // The loop's progress is published by the watch thread's poll, read
    // here without waiting on it; the callback is never involved.
    if (Loop != nullptr)
        Figures.Loop = Loop->Progress();
    Figures.SampleRate = SampleRate;
    return Figures;
}

std::uint64_t GlitchesOf(const std::uint64_t (&LateFlags)[StatusFlagKinds])
{
    std::uint64_t Glitches = 0;
    for (const TStatusFlag Kind : GlitchFlags)
        Glitches += LateFlags[Kind];
    return Glitches;
}

} // namespace tandemo
