// SPDX-License-Identifier: MIT

#pragma once

// A sweep: a check step at each buffer size and rate of a list, on the
// chosen layouts, to find the lowest buffer that runs clean. Each step is
// one configuration run as a check runs it (TCheckSteps), with its
// interruption, its bounds and its judgement; a step that fails is
// reported and the sweep goes on, unless its server is gone or a call
// still holds the library. Each step is kept as a few figures, not as the
// stream's whole outcome, so that a long sweep holds little.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/CheckRun.h"

namespace tandemo {

// One step of a sweep: one stream at one rate, buffer size and layout.
struct TSweepStep {
    // Its place in the sweep, from 0.
    std::size_t Index = 0;
    double Rate = 0.0;
    std::int32_t Frames = 0;
    // The Test's configuration number of its layout.
    int Layout = 0;
    TRunResult Result = TRunResult::Ran;
    // The verdict: clean (worked), or why not.
    bool Worked = false;
    std::vector<std::string> Faults;
    std::vector<std::string> FaultCodes;
    bool Interrupted = false;
    std::uint64_t Callbacks = 0;
    std::uint64_t FramesCarried = 0;
    // Status flags after the start-up that tell of lost or made-up audio,
    // in all and by kind.
    std::uint64_t Glitches = 0;
    std::uint64_t LateFlags[StatusFlagKinds] = {};
    // The longest time no callback came, in seconds.
    double LongestGap = 0.0;
    // The spread of the intervals between callbacks after the start-up,
    // and the library's CPU load for the stream (0..1), as TStreamFigures.
    std::optional<TIntervalSpread> CallbackInterval;
    std::optional<double> CpuLoad;
    // What the library reports for the open stream, in seconds.
    std::optional<double> InputLatency;
    std::optional<double> OutputLatency;
    // With a loop that brought the signal back: the round trip measured, in
    // frames, and the frames it lost and inserted.
    std::optional<std::int64_t> MeasuredFrames;
    std::int64_t LostFrames = 0;
    std::int64_t InsertedFrames = 0;

    // The library's input and output latency together; nothing when it
    // reported none.
    [[nodiscard]] std::optional<double> ReportedSeconds() const;
    [[nodiscard]] std::optional<double> MeasuredSeconds() const;
};

// Why a sweep ended.
enum class TSweepEnd {
    // Every step ran.
    Done,
    // A signal, or a report that could not be delivered.
    Interrupted,
    // A step found the devices' server gone: no stream is tried on it.
    ServerGone,
    // A call of the audio library did not return and still holds it.
    LibraryHung,
};

// The lowest buffer that ran clean: at its rate, every chosen layout of it
// worked.
struct TSweepAnswer {
    double Rate = 0.0;
    std::int32_t Frames = 0;
    // Of its first layout's step.
    std::optional<double> ReportedSeconds;
    std::optional<double> MeasuredSeconds;
};

struct TSweepOptions {
    // The devices, the set-up besides rate and buffer size, the seconds of
    // each step, the loop, the interruption and the progress. Its Done is
    // not called; the sweep's own is.
    TCheckOptions Check;
    // The rates, the devices' default one for nothing; empty: the Test's.
    std::vector<std::optional<double>> Rates;
    // The buffer sizes; empty: DefaultSweepFrames().
    std::vector<std::int32_t> Frames;
    // Called as each step begins and with each step as soon as it is done.
    std::function<void(std::size_t Index, double Rate, std::int32_t Frames, int Layout)> Starting;
    std::function<void(const TSweepStep&)> Done;
};

struct TSweepReport {
    TAudioSystem System;
    TDeviceChoice Devices;
    TStreamChoice Stream;
    std::vector<double> Rates;
    std::vector<std::int32_t> Frames;
    double Seconds = 0.0;
    bool Loopback = false;
    bool Exact = false;
    // Every step planned: rates times buffer sizes times layouts.
    std::size_t Planned = 0;
    std::vector<TSweepStep> Steps;
    TSweepEnd End = TSweepEnd::Done;
    std::optional<TSweepAnswer> Answer;
    // As TCheckReport::EndAtOnce.
    bool EndAtOnce = false;
};

// Every power of two from 16 to 4096.
[[nodiscard]] std::vector<std::int32_t> DefaultSweepFrames();

// The rates a sweep runs, in order: the given ones, each the devices'
// default where none is named, without repeats; the Test's rate for none.
[[nodiscard]] std::vector<double> SweepRates(const TAudioSystem& System,
                                             const TSweepOptions& Options);

// The sweep's set-up and its steps planned, before any has run.
[[nodiscard]] TSweepReport PlanSweep(const TAudioSystem& System, const TSweepOptions& Options);

// Runs the sweep on an initialised library: rates outer, buffer sizes
// inner in the order given, each at every chosen layout.
[[nodiscard]] TSweepReport RunSweep(const TAudioSystem& System, const TSweepOptions& Options);

// The lowest buffer that ran clean among the steps (every layout of Layouts
// ran at its rate and size, and none failed): the fewest frames, and
// of two rates that ran clean at as few, the higher (its buffer is the
// shorter in time).
[[nodiscard]] std::optional<TSweepAnswer> SweepAnswer(const std::vector<TSweepStep>& Steps,
                                                      unsigned Layouts);

// At least one buffer ran clean, and the sweep was not cut short by a signal.
[[nodiscard]] bool SweepPassed(const TSweepReport& Report);

} // namespace tandemo
