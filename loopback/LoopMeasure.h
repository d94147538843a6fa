// SPDX-License-Identifier: MIT

#pragma once

// One loopback measurement as a stream run uses it: made (and all its memory
// allocated) before the stream opens, restarted for the stream's layouts,
// called back on the audio thread through LoopCallback, polled from the
// run's own thread while the stream runs, and read once the stream has
// stopped. The callback records into a ring of a few seconds; each poll
// hands what is new in it to the analysis, which follows the recording as
// it comes, so that memory does not grow with the length of the run. What
// the analysis has found so far is published after each poll, for a
// progress line on another thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "loopback/LoopAnalysis.h"
#include "loopback/LoopCallback.h"
#include "loopback/LoopRecorder.h"
#include "Tandemomain/SharedState.h"

namespace tandemo {

class TLoopMeasure {
public:
    // Room for Seconds of audio at SampleRate, played and recorded in
    // Format.
    TLoopMeasure(TLoopSignal Signal, TSampleFormat Format, double SampleRate, double Seconds);
    TLoopMeasure(const TLoopMeasure&) = delete;
    TLoopMeasure& operator=(const TLoopMeasure&) = delete;

    // Starts over for a stream opened with Setup's layouts and channel
    // counts, with room for the channels it loops. Call only while no
    // stream runs with this measurement.
    void Restart(const TDuplexSetup& Setup);

    // The user data LoopCallback takes for this measurement.
    [[nodiscard]] void* CallbackData();

    // Takes in what the callback has published since the last call. Called
    // now and then from the run's own thread while the stream runs, never on
    // the audio thread and never twice at once.
    void Poll();

    // What the analysis had found at the end of the last poll; any thread,
    // at any time, without waiting on the poll.
    [[nodiscard]] TLoopProgress Progress() const;

    // What came back. Call once, after the stream has stopped.
    [[nodiscard]] TLoopResult Finish();

private:
    void Publish(const TLoopProgress& Now);

    TLoopRecorder Recorder;
    TLoopAnalyser Analyser;
    std::vector<std::uint32_t> Chunk[MaxLoopChannels];
    std::uint32_t Taken = 0; // frames handed to the analysis
    std::int64_t Unread = 0; // frames overwritten before a poll read them
    // The progress, published by the poll as a sequence lock: the turn is
    // odd while the figures change, and a reader that saw it change reads
    // them again.
    std::atomic<std::uint32_t> Turn{0};
    std::atomic<bool> Found{false};
    std::atomic<std::int64_t> DelayFrames{0};
    std::atomic<std::int64_t> LostFrames{0};
    std::atomic<std::int64_t> InsertedFrames{0};
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                      std::atomic<bool>::is_always_lock_free &&
                      std::atomic<std::int64_t>::is_always_lock_free,
                  "the loop's progress must be lock-free on this platform");
};

} // namespace tandemo
