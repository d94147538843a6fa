// SPDX-License-Identifier: MIT

#pragma once

// One loopback measurement as a stream run uses it: made (and all its memory
// allocated) before the stream opens, restarted for the stream's layouts,
// called back on the audio thread through LoopCallback, polled from the
// run's own thread while the stream runs, and read once the stream has
// stopped.

#include <memory>

#include "LoopAnalysis.h"
#include "LoopCallback.h"
#include "LoopRecorder.h"
#include "SharedState.h"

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
};

} // namespace tandemo
