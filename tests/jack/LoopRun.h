// SPDX-License-Identifier: MIT

#pragma once

// One configuration's stream looped through the test's own JACK clients
// while its "go on ?" box is up: the feeder plays the test sequence into the
// stream's input ports, the recorder takes down what its output ports send,
// and the program's loop analysis says whether every sample came back bit
// for bit.

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "loopback/LoopAnalysis.h"
#include "jack/LoopClients.h"

// Frames the recorder takes down per configuration (about 0.28 s): the
// feeder plays the sequence for as long, so that every frame recorded after
// the loop's delay is one that must have come back.
constexpr std::uint32_t RecordLength = 8192 + 4096;

// One configuration's stream as the test saw it while "go on ?" was up.
struct TLoopRun {
    std::vector<std::string> StreamInputs; // the stream's ports, by channel
    std::vector<std::string> StreamOutputs;
    std::vector<std::string> AutoConnections; // what they were connected to
    std::unique_ptr<TFeeder> Feeder;
    std::unique_ptr<TRecorder> Recorder;
    std::string Problem;
    double ShownAt = 0.0;
    // Taken when the clients close.
    tandemo::TLoopRecording Taken;
    std::uint32_t Recorded = 0;
    std::uint32_t FeedStart = 0; // where frame 0 went in, in recorded frames
    std::uint32_t Skips = 0;
    bool Finished = false;
    // The clock read the stream's start while the box was up, then a later
    // time.
    bool ClockStarted = false;
    bool ClockAdvanced = false;
};

// Takes the running stream's ports (the only ports of neither the server's
// device nor the test) off the device, wires the feeder and the recorder to
// them, and starts both. Control is the test's own client, opened here on
// first use. What went wrong lands in Run.Problem.
void BeginLoop(TLoopRun& Run, jack_client_t*& Control);
// Once the recorder is full: closes both clients and keeps what they saw.
void EndLoop(TLoopRun& Run);
// Every sample of the sequence came back on its own channel, bit for bit and
// in order, with nothing lost or inserted, after nothing but the silence fed
// before it. Delay is where the frames came back, counted from where they
// went in, in frames. Reports what differs as test failures.
bool CheckLoop(const TLoopRun& Run, int Number, long& Delay);
