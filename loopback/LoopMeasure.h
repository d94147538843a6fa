// SPDX-License-Identifier: MIT

#pragma once

// One loopback measurement as a stream run uses it: made (and all its memory
// allocated) before the stream opens, restarted for the stream's layouts,
// called back on the audio thread through LoopCallback, polled from the
// run's own thread while the stream runs, and read once the stream has
// stopped. The callback records into a ring of a few seconds; each poll
// hands what is new in it to the analysis, which follows the recording as
// it comes, so that memory does not grow with the length of the run.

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
    // Room for Seconds of audio at SampleRate.
    TLoopMeasure(TLoopSignal Signal, double SampleRate, double Seconds);
    TLoopMeasure(const TLoopMeasure&) = delete;
    TLoopMeasure& operator=(const TLoopMeasure&) = delete;

    // Starts over for a stream opened with Setup's layouts. Call only while
    // no stream runs with this measurement.
    void Restart(const TDuplexSetup& Setup);

    // The user data LoopCallback takes for this measurement.
    [[nodiscard]] void* CallbackData();

    // Takes in what the callback has published since the last call. Called
    // now and then from the run's own thread while the stream runs, never on
    // the audio thread and never twice at once.
    void Poll();

    // What came back. Call once, after the stream has stopped.
    [[nodiscard]] TLoopResult Finish();

private:
    TLoopRecorder Recorder;
    TLoopAnalyser Analyser;
    std::vector<std::uint32_t> Chunk[LoopChannels];
    std::uint32_t Taken = 0; // frames handed to the analysis
    std::int64_t Unread = 0; // frames overwritten before a poll read them
};

} // namespace tandemo
