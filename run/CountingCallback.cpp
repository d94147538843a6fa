// SPDX-License-Identifier: MIT

#include "run/CountingCallback.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

namespace tandemo {

namespace {

// The largest magnitude of one channel's samples in this buffer, as the
// bits of a non-negative float relative to full scale.
std::uint32_t ChannelPeak(const void* Input, const TStreamCounts& Counts, int Channel,
                          unsigned long FrameCount) TANDEMO_NONBLOCKING
{
    const TSampleFormat Format = Counts.InputFormat;
    const auto Samples =
        SampleChannelOf(static_cast<const std::byte*>(Input), Counts.InputNonInterleaved,
                        Counts.InputChannels, Channel, Format);
    if (Samples.Start == nullptr)
        return 0;
    std::uint32_t Peak = 0;
    if (Format == TSampleFormat::Float32) {
        for (unsigned long Frame = 0; Frame < FrameCount; ++Frame) {
            const std::uint32_t Magnitude =
                ReadSample(Format, Samples.Start + Frame * Samples.Stride) & 0x7FFF'FFFFu;
            // From infinity's bits up lie infinity and the NaNs: no level.
            if (Magnitude > Peak && Magnitude < 0x7F80'0000u)
                Peak = Magnitude;
        }
        return Peak;
    }
    // The largest integer is found as an integer; only it is scaled to
    // full scale.
    const int Shift = 32 - BitsOf(Format);
    std::int64_t Largest = 0;
    std::uint32_t LargestBits = 0;
    for (unsigned long Frame = 0; Frame < FrameCount; ++Frame) {
        const std::uint32_t Bits = ReadSample(Format, Samples.Start + Frame * Samples.Stride);
        const std::int64_t Value = std::int32_t(Bits << Shift) >> Shift;
        const std::int64_t Magnitude = Value < 0 ? -Value : Value;
        if (Magnitude > Largest) {
            Largest = Magnitude;
            LargestBits = Bits;
        }
    }
    return std::bit_cast<std::uint32_t>(float(std::fabs(SampleValue(Format, LargestBits))));
}

// When a callback comes in, on the steady clock, in nanoseconds. Its
// intervals are the user's: when the host actually ran the callback, late
// or not. The stream time the library hands over (currentTime) is no
// such clock: some hosts derive it from the frames played, so a late
// callback shows no lateness, others give 0 or move it in jumps. The
// steady clock is clock_gettime(CLOCK_MONOTONIC) on Linux, read through
// the vDSO without a system call, and QueryPerformanceCounter underneath
// on Windows; neither blocks, and RealtimeSanitizer lets it pass
// (tests/rtsan). The C++ library does not mark it non-blocking, so the
// analysis is told here.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
std::int64_t SteadyNanoseconds() TANDEMO_NONBLOCKING
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

} // namespace

int CountingCallback(const void* Input, void* Output, unsigned long FrameCount,
                     const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                     void* UserData) TANDEMO_NONBLOCKING
{
    const std::int64_t Now = SteadyNanoseconds();
    auto& Counts = *static_cast<TStreamCounts*>(UserData);
    // One writer: plain loads and stores, no read-modify-write needed.
    const auto Bump = [](std::atomic<std::uint64_t>& Count, std::uint64_t By) TANDEMO_NONBLOCKING {
        Count.store(Count.load(std::memory_order_relaxed) + By, std::memory_order_relaxed);
    };
    constexpr PaStreamCallbackFlags Kinds[StatusFlagKinds] = {
        paInputUnderflow, paInputOverflow, paOutputUnderflow, paOutputOverflow, paPrimingOutput};
    if (TimeInfo != nullptr) {
        if (std::isnan(Counts.FirstTime.load(std::memory_order_relaxed)))
            Counts.FirstTime.store(TimeInfo->currentTime, std::memory_order_relaxed);
        Counts.LastTime.store(TimeInfo->currentTime, std::memory_order_relaxed);
    }
    const double Since = TimeInfo != nullptr ? TimeInfo->currentTime -
                                                   Counts.FirstTime.load(std::memory_order_relaxed)
                                             : 0.0;
    const bool Late = Counts.Frames.load(std::memory_order_relaxed) >= Counts.StartupFrames ||
                      Since >= Counts.StartupSeconds;
    for (int Kind = 0; Kind < StatusFlagKinds; ++Kind)
        if ((StatusFlags & Kinds[Kind]) != 0) {
            Bump(Counts.Flags[Kind], 1);
            if (Late)
                Bump(Counts.LateFlags[Kind], 1);
        }
    if (Input != nullptr)
        for (int Channel = 0; Channel < MeasuredChannels && Channel < Counts.InputChannels;
             ++Channel) {
            const std::uint32_t Peak = ChannelPeak(Input, Counts, Channel, FrameCount);
            if (Peak > Counts.PeakBits[Channel].load(std::memory_order_relaxed))
                Counts.PeakBits[Channel].store(Peak, std::memory_order_relaxed);
        }
    // The interval that ends with this call counts once the start-up is
    // over, when the user's set-up runs as it will: the first calls of a
    // stream come as the server and device settle.
    const std::int64_t Previous = Counts.LastCallNanoseconds.load(std::memory_order_relaxed);
    if (Late && Previous != TStreamCounts::NoCallYet)
        Counts.Intervals.Add(Now - Previous);
    Counts.LastCallNanoseconds.store(Now, std::memory_order_relaxed);
    Bump(Counts.Frames, FrameCount);
    // The count of calls goes last and releases the rest: a reader that sees
    // it sees the call's other counts.
    Counts.Callbacks.store(Counts.Callbacks.load(std::memory_order_relaxed) + 1,
                           std::memory_order_release);
    return Counts.Inner(Input, Output, FrameCount, TimeInfo, StatusFlags, Counts.InnerData);
}

double PeakDbfs(std::uint32_t PeakBits)
{
    const float Peak = std::bit_cast<float>(PeakBits);
    if (Peak == 0.0f)
        return -INFINITY;
    return 20.0 * std::log10(double(Peak));
}

} // namespace tandemo
