// SPDX-License-Identifier: MIT

#pragma once

// A check: the Test's four configurations on the chosen devices, each run
// for a while on its own, measured and judged, all four whatever happens to
// one, unless a stuck call holds the library or the server is gone.

#include <portaudio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/AudioSystem.h"
#include "Tandemomain/SharedState.h"
#include "run/Refusal.h"
#include "run/StreamChoice.h"
#include "run/StreamRun.h"
#include "run/Verdict.h"

namespace tandemo {

using TLines = std::vector<std::string>;

// One configuration as the check saw it.
struct TConfigurationReport {
    int Number = 0;
    TDuplexSetup Setup;
    // The rate the stream was asked for (the devices' default one where the
    // check named none), its sample format and suggested latency.
    double SampleRate = 0.0;
    TSampleFormat Format = TSampleFormat::Float32;
    TSuggestedLatency Latency;
    // What the window's log holds for this configuration: its number, its
    // parameters, and the refusal line or the error block.
    TLines Lines;
    TRunOutcome Outcome;
    // For a configuration the format check refused: which part of it the
    // library refused, as a probe found it.
    std::optional<TRefusal> Refusal;
    TVerdict Verdict;
    // The check was asked to stop while this configuration ran: its stream
    // was held for less than the check's seconds.
    bool Interrupted = false;
};

struct TCheckOptions {
    TDeviceChoice Devices;
    // The set-up of the streams, the Test's unless the check names another.
    TStreamChoice Stream;
    double Seconds = 2.0;
    // Plays a signal and records what comes back instead of the copy: the
    // noise, or with Exact the sample patterns.
    bool Loopback = false;
    bool Exact = false;
    // Asked while a started stream is held and before each configuration:
    // true ends the hold at once, and no further configuration starts.
    std::function<bool()> Interrupted;
    // Called with each configuration as soon as it is done.
    std::function<void(const TConfigurationReport&)> Done;
    // Called about every ProgressPeriod while a started stream is held, on
    // the thread that runs the check, with what the stream has done so far.
    std::function<void(const TLiveFigures&)> Progress;
};

// How often a held stream's progress is reported: a line that a person
// reads as moving, redrawn seldom enough that it does not flicker.
inline constexpr double ProgressPeriod = 0.25;

struct TCheckReport {
    TAudioSystem System;
    TDeviceChoice Devices;
    TStreamChoice Stream;
    double Seconds = 0.0;
    bool Loopback = false;
    bool Exact = false;
    std::vector<TConfigurationReport> Configurations;
    // The check was asked to stop before all configurations had run.
    bool Interrupted = false;
    // A stream call did not return within its bound and still holds the
    // library, a stream was left open, or a failed stream may have lost
    // its server: the program must end without terminating the library or
    // waiting for it.
    bool EndAtOnce = false;
};

// The rate the check's streams run at: the one chosen, or the input
// device's default rate (the output device's when the input has none).
[[nodiscard]] double RateFor(const TAudioSystem& System, const TCheckOptions& Options);

// The configurations of a check or a sweep, run one call each, and what one
// tells of those after it: a server found gone, a stream that died, a
// stream that may have lost its server.
class TCheckSteps {
public:
    // Options (which the steps keep a reference to) give the devices, the
    // seconds, the loop, the interruption and the progress.
    TCheckSteps(const TAudioSystem& System, const TCheckOptions& Given);

    // Configuration Number of the Test with the set-up of Stream at Rate:
    // run and judged, or not run when a call still holds the library or the
    // server of an earlier one is gone. Name is how a later fault names it
    // ("step 3"); "configuration N" when none is given.
    [[nodiscard]] TConfigurationReport Run(const TStreamChoice& Stream, double Rate,
                                           std::uint32_t Number, const std::string& Name = {});
    // A configuration found the server gone: no stream is tried on it again.
    [[nodiscard]] bool ServerGone() const { return Judging.ServerGone; }
    // True when the program must end without terminating the library (see
    // TCheckReport::EndAtOnce).
    [[nodiscard]] bool EndAtOnce() const;

private:
    // Which part of the set-up the library refused, when it refused it.
    std::optional<TRefusal> RefusalOf(const TRunRequest& Request, const TRunOutcome& Outcome);

    const TAudioSystem& System;
    const TCheckOptions& Options;
    TRunHooks Hooks;
    TJudging Judging;
    bool LostServer = false;
    // The last refusal found, and the rate and buffer size it was found at.
    std::optional<TRefusal> Refused;
    double RefusedRate = 0.0;
    std::int32_t RefusedFrames = 0;
};

// Runs the chosen configurations on an initialised library.
[[nodiscard]] TCheckReport RunCheck(const TAudioSystem& System, const TCheckOptions& Options);

// Every configuration ran to its end and worked.
[[nodiscard]] bool CheckPassed(const TCheckReport& Report);

} // namespace tandemo
