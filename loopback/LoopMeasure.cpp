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

TLoopMeasure::TLoopMeasure(TLoopSignal Signal, double SampleRate, double Seconds)
    : Recorder(Signal, SampleRate, FramesIn(SampleRate, Seconds),
               FramesIn(SampleRate, RingSeconds)),
      Analyser(Signal, SampleRate)
{
    for (std::vector<std::uint32_t>& Channel : Chunk)
        Channel.resize(ChunkFrames);
}

void TLoopMeasure::Restart(const TDuplexSetup& Setup)
{
    Recorder.Restart(Setup);
    Analyser.Restart();
    Taken = 0;
    Unread = 0;
}

void* TLoopMeasure::CallbackData()
{
    return &Recorder;
}

void TLoopMeasure::Poll()
{
    std::uint32_t* const Out[LoopChannels] = {Chunk[0].data(), Chunk[1].data()};
    while (true) {
        const std::uint32_t Recorded = Recorder.Recorded();
        if (Recorded == Taken)
            return;
        const std::uint32_t Claimed = Recorder.Claimed();
        if (Claimed - Taken > Recorder.Kept()) {
            // The callback has gone round the ring past frames not read yet,
            // or is writing over them: they stand in the analysis as
            // silence, and are reported.
            const std::uint32_t Missed =
                std::min(Claimed - Taken - Recorder.Kept() / 2, Recorded - Taken);
            std::fill(Chunk[0].begin(), Chunk[0].end(), 0u);
            std::fill(Chunk[1].begin(), Chunk[1].end(), 0u);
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
}

TLoopResult TLoopMeasure::Finish()
{
    Poll();
    TLoopResult Result = Analyser.Finish();
    Result.UnreadFrames = Unread;
    return Result;
}

} // namespace tandemo
