// SPDX-License-Identifier: MIT

#include "loopback/LoopMeasure.h"

#include <algorithm>
#include <cmath>

namespace tandemo {

namespace {

// The ring holds this many seconds: a run's polls, some 50 ms apart, may be
// held up by a slow machine for much longer and still miss nothing.
constexpr double RingSeconds = 8.0;
// Frames handed to the analysis at once.
constexpr std::uint32_t ChunkFrames = 1u << 15;

} // namespace

TLoopMeasure::TLoopMeasure(TLoopSignal Signal, TSampleFormat Format, double SampleRate,
                           double Seconds)
    : Recorder(Signal, Format, SampleRate, FramesIn(SampleRate, Seconds),
               FramesIn(SampleRate, RingSeconds)),
      Analyser(Signal, Format, SampleRate)
{
}

void TLoopMeasure::Restart(const TDuplexSetup& Setup)
{
    Recorder.Restart(Setup);
    const int Channels = Recorder.Channels();
    Analyser.Restart(Channels);
    for (int C = 0; C < MaxLoopChannels; ++C) {
        if (C >= Channels)
            Chunk[C] = {};
        else
            Chunk[C].resize(ChunkFrames);
    }
    Taken = 0;
    Unread = 0;
    Publish({});
}

void TLoopMeasure::Publish(const TLoopProgress& Now)
{
    // Only the poll writes, never twice at once. Each figure is stored with
    // release, so that a reader whose acquiring load sees it also sees the
    // odd turn stored before it (no fences: ThreadSanitizer reads orders
    // only from the accesses themselves).
    Turn.store(Turn.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    Found.store(Now.Found, std::memory_order_release);
    DelayFrames.store(Now.DelayFrames, std::memory_order_release);
    LostFrames.store(Now.LostFrames, std::memory_order_release);
    InsertedFrames.store(Now.InsertedFrames, std::memory_order_release);
    Turn.store(Turn.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

TLoopProgress TLoopMeasure::Progress() const
{
    TLoopProgress Now;
    // A poll publishes in a few instructions: a reader that keeps meeting
    // one (it never should) takes the figures as they stand, each whole.
    for (int Try = 0; Try < 1000; ++Try) {
        // The figures are loaded with acquire, so the second look at the
        // turn comes after them.
        const std::uint32_t Before = Turn.load(std::memory_order_acquire);
        Now.Found = Found.load(std::memory_order_acquire);
        Now.DelayFrames = DelayFrames.load(std::memory_order_acquire);
        Now.LostFrames = LostFrames.load(std::memory_order_acquire);
        Now.InsertedFrames = InsertedFrames.load(std::memory_order_acquire);
        if (Before % 2 == 0 && Turn.load(std::memory_order_relaxed) == Before)
            break;
    }
    return Now;
}

void* TLoopMeasure::CallbackData()
{
    return &Recorder;
}

void TLoopMeasure::Poll()
{
    std::uint32_t* Out[MaxLoopChannels] = {};
    for (int C = 0; C < Recorder.Channels(); ++C)
        Out[C] = Chunk[C].data();
    while (true) {
        const std::uint32_t Recorded = Recorder.Recorded();
        if (Recorded == Taken)
            break;
        const std::uint32_t Claimed = Recorder.Claimed();
        if (Claimed - Taken > Recorder.Kept()) {
            // The callback has gone round the ring past frames not read yet,
            // or is writing over them: they stand in the analysis as
            // silence, and are reported.
            const std::uint32_t Missed =
                std::min(Claimed - Taken - Recorder.Kept() / 2, Recorded - Taken);
            for (std::vector<std::uint32_t>& Channel : Chunk)
                std::fill(Channel.begin(), Channel.end(), 0u);
            for (std::uint32_t Left = Missed; Left > 0;) {
                const std::uint32_t Piece = std::min(Left, ChunkFrames);
                Analyser.Feed(Out, Piece);
                Left -= Piece;
            }
            Unread += Missed;
            Taken += Missed;
            continue;
        }
        const std::uint32_t Count = std::min(Recorded - Taken, ChunkFrames);
        // Frames the callback may have written over while they were copied
        // are read again, or skipped as unread once the ring has gone round.
        if (!Recorder.Read(Taken, Count, Out))
            continue;
        Analyser.Feed(Out, Count);
        Taken += Count;
    }
    Publish(Analyser.Progress());
}

TLoopResult TLoopMeasure::Finish()
{
    Poll();
    TLoopResult Result = Analyser.Finish();
    Result.UnreadFrames = Unread;
    return Result;
}

} // namespace tandemo
