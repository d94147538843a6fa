// SPDX-License-Identifier: MIT

#pragma once

// The command-line check: the Test's four configurations on the chosen
// devices, each run for a while on its own and measured, all four whatever
// happens to one.

#include <portaudio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AudioSystem.h"
#include "CountingCallback.h"
#include "LoopAnalysis.h"
#include "SharedState.h"

namespace tandemo {

using TLines = std::vector<std::string>;

enum class TRunResult { Ran, Unsupported, Error };

// One configuration as the check saw it.
struct TConfigurationReport {
    int Number = 0;
    TDuplexSetup Setup;
    // What the window's log holds for this configuration: its number, its
    // parameters, and the refusal line or the error block.
    TLines Lines;
    TRunResult Result = TRunResult::Ran;
    PaError Code = paNoError;
    std::string ErrorText;
    // The stream call that failed: "open", "start", "run", "stop" or "close".
    std::string Stage;
    // What the library reports for the open stream, in seconds and Hz.
    std::optional<double> InputLatency;
    std::optional<double> OutputLatency;
    double SampleRate = 0.0;
    std::uint64_t Callbacks = 0;
    std::uint64_t Frames = 0;
    std::uint64_t Flags[StatusFlagKinds] = {};
    bool ClockAdvanced = false;
    // With a loopback: what came back, for a stream that ran and stopped.
    std::optional<TLoopResult> Loop;
};

struct TCheckOptions {
    TDeviceChoice Devices;
    double Seconds = 2.0;
    // Plays a signal and records what comes back instead of the copy: the
    // noise, or with Exact the sample patterns.
    bool Loopback = false;
    bool Exact = false;
};

struct TCheckReport {
    TAudioSystem System;
    TDeviceChoice Devices;
    double Seconds = 0.0;
    bool Loopback = false;
    std::vector<TConfigurationReport> Configurations;
    // A stream call did not return within its bound and still holds the
    // library: the program must end without waiting for it.
    bool LibraryStuck = false;
};

// Runs the four configurations on an initialised library.
TCheckReport RunCheck(const TAudioSystem& System, const TCheckOptions& Options);

} // namespace tandemo
