// SPDX-License-Identifier: MIT

#pragma once

// One configuration run as a full-duplex stream, for every face of the
// program: check the format, open, start, let audio flow while the face
// holds the stream (the window's "go on ?" box, the check's seconds), make
// sure the stream still runs, stop and close; and measure it all. Every
// library call goes through the library thread within a bound. The run owns
// everything the stream's callback touches and frees it only once the stream
// is closed or was never opened: a stream that died or stalled is neither
// stopped nor closed (the library would wait on it, or fail an assertion);
// a stalled one is aborted and closed once the abort returned. What the
// callback of a stream left open uses is kept for the rest of the process,
// so a callback that comes back late finds its own data.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <portaudio.h>

#include "run/CountingCallback.h"
#include "run/LiveStream.h"
#include "run/OpenStream.h"
#include "run/StreamChoice.h"
#include "library/LibraryThread.h"
#include "loopback/LoopAnalysis.h"
#include "loopback/LoopSignal.h"
#include "Tandemomain/SharedState.h"
#include "Tandemomain/TestPlan.h"

namespace tandemo {

struct TRunRequest {
    TDuplexSetup Setup;
    PaDeviceIndex InputDevice = 0;
    PaDeviceIndex OutputDevice = 0;
    double SampleRate = 44100.0;
    PaSampleFormat InputFormat = paFloat32;
    PaSampleFormat OutputFormat = paFloat32;
    TSampleFormat Format = TSampleFormat::Float32;
    // The latency each side suggests to the library.
    TSuggestedLatency Latency;
    PaStreamFlags Flags = TestStreamFlags;
    // Asks the library for the stream's CPU load before it is stopped.
    bool AskCpuLoad = false;
    // With a loop: the signal played instead of the copy, with room for
    // LoopSeconds of it.
    std::optional<TLoopSignal> Loop;
    double LoopSeconds = 0.0;
};

struct TRunHooks {
    // Called on the caller's thread, about every few milliseconds, while it
    // waits for a library call: the window keeps its events going there.
    TLibraryThread::TWaitHook WhileWaiting;
    // Holds the started stream running and returns when it has run long
    // enough: the window's "go on ?" box, the check's seconds.
    std::function<void()> Hold;
    // When set, holds in place of Hold, with a view of the running stream's
    // counters for a face that shows them as the stream runs.
    std::function<void(const TLiveStream&)> HoldWatching;
};

enum class TRunResult {
    Ran,
    // The format check refused the configuration; no stream was opened.
    Unsupported,
    // A library call failed, or the stream died or stalled.
    Error,
    // Not tried: a call of an earlier stream has still not returned.
    NotRun
};

// Where a run ended when it failed.
enum class TRunStage { Format, Open, Start, Run, Stop, Close };

// How the failing step of a run went.
enum class TFailure {
    None,
    // The library answered with an error code.
    CallFailed,
    // A call did not return within its bound: the library may still be
    // inside it.
    CallOverran,
    // The library called the stream active, but no callback came.
    Stalled,
    // The library no longer called the stream active: its server or
    // device went away.
    StoppedRunning,
};

// What was measured of the stream, as far as it ran.
struct TStreamFigures {
    std::uint64_t Callbacks = 0;
    std::uint64_t Frames = 0;
    std::uint64_t Flags[StatusFlagKinds] = {};
    // Flags raised once the stream's start-up was over.
    std::uint64_t LateFlags[StatusFlagKinds] = {};
    // What the library reports for the open stream, in seconds and Hz.
    std::optional<double> InputLatency;
    std::optional<double> OutputLatency;
    double SampleRate = 0.0;
    bool ClockAdvanced = false;
    // The longest time, in seconds, in which no callback came once the
    // first had.
    double LongestGap = 0.0;
    // The spread of the intervals between callbacks once the start-up was
    // over, a period being the buffer's nominal duration (for a buffer left
    // to the host, the frames the callbacks carried on average); nothing
    // when fewer than two callbacks came after the start-up.
    std::optional<TIntervalSpread> CallbackInterval;
    // The library's CPU load for the stream (Pa_GetStreamCpuLoad, 0..1),
    // asked once the hold was over and before the stop; nothing when the
    // stream did not get that far or the host does not measure it: a host
    // that measures has a figure above 0 for a stream whose callbacks ran.
    std::optional<double> CpuLoad;
    // Seconds the face held the started stream running (the box was up, the
    // check waited).
    double HeldSeconds = 0.0;
    // Each input channel's peak in dBFS (minus infinity for digital
    // silence); nothing for a channel the stream does not have.
    std::optional<double> InputPeakDb[MeasuredChannels];
};

struct TRunOutcome {
    TRunResult Result = TRunResult::Ran;
    // The failing call's code, the library's text for it, and the host's
    // own error text where the library reported a host error.
    PaError Code = paNoError;
    TRunStage Stage = TRunStage::Format;
    std::string ErrorText;
    std::string HostErrorText;
    // The format check's own answer when it refused the configuration.
    PaError FormatCode = paNoError;
    TFailure Failure = TFailure::None;
    TStreamFigures Figures;
    // The latencies the stream was opened with, in seconds, once its two
    // sides were made.
    std::optional<double> SuggestedInputLatency;
    std::optional<double> SuggestedOutputLatency;
    // With a loop, for a stream that ran and stopped.
    std::optional<TLoopResult> Loop;
    TStreamEnding Stream;
};

// The longest latency the library may report for a stream and still be
// believed, in seconds: no device buffers more.
inline constexpr double MostReportedLatencySeconds = 10.0;

// A latency the library reported, when it is one a device can have; nothing
// for none, and for one that is negative, not finite or above
// MostReportedLatencySeconds, which the reports call unknown rather than
// print as a figure.
[[nodiscard]] std::optional<double> ReportedLatency(const std::optional<double>& Seconds);

// Frames at a stream's start in which a healthy stream may still raise
// status flags while the server and device settle.
[[nodiscard]] std::uint64_t StartupFrames(double SampleRate);

// Runs one configuration on an initialised library. Returns once the stream
// is closed or given up; never waits on the library beyond the bounds of
// TestPlan.h, and never runs while Library is busy (NotRun).
[[nodiscard]] TRunOutcome RunConfiguration(const TRunRequest& Request, const TRunHooks& Hooks,
                                           TLibraryThread& Library = AudioLibrary());

// True once a run of this process left a stream open. Terminating the
// library would stop and close it, which is what the run avoided: the
// process must end without terminating the library or waiting for it.
[[nodiscard]] bool StreamLeftOpen();

// True when the process must end without terminating the library or
// waiting for it: a run left a stream open, or a call still holds the
// library. Every face's way out asks this.
[[nodiscard]] bool LibraryMustBeLeft(const TLibraryThread& Library = AudioLibrary());

// Initialises and terminates the library on its thread within a bound.
[[nodiscard]] TCallResult InitialiseLibrary(TLibraryThread& Library = AudioLibrary(),
                                            const TLibraryThread::TWaitHook& Hook = {});
[[nodiscard]] TCallResult TerminateLibrary(TLibraryThread& Library = AudioLibrary(),
                                           const TLibraryThread::TWaitHook& Hook = {});

// The library's standing initialisation: one more than the terminations
// that follow, so that the library stays initialised from the first
// initialisation on and the device records read at start-up stay valid
// between a press's initialisation and its termination. Its owner takes it
// once; it is never given back, since terminating the library would stop
// and close a stream a run left open, and may hang like any call.
class TStandingInitialisation {
public:
    explicit TStandingInitialisation(TLibraryThread& OnLibrary) : Library(OnLibrary) {}
    TStandingInitialisation(const TStandingInitialisation&) = delete;
    TStandingInitialisation& operator=(const TStandingInitialisation&) = delete;

    // Initialises the library on its thread within a bound, the first time
    // only; the result of that initialisation.
    TCallResult Take(const TLibraryThread::TWaitHook& Hook = {});

private:
    TLibraryThread& Library;
    std::optional<TCallResult> Taken;
};

// "format", "open", "start", "run", "stop" or "close".
[[nodiscard]] const char* StageName(TRunStage Stage);

} // namespace tandemo
