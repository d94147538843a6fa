// SPDX-License-Identifier: MIT

#include "run/StreamRun.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "loopback/LoopMeasure.h"
#include "run/StreamWatch.h"
#include "run/FormatWire.h"
#include "library/StallCheck.h"
#include "Tandemomain/StreamParameters.h"
#include "Tandemomain/TestPlan.h"
#include "Tandemomain/WireCallback.h"

namespace tandemo {

namespace {

// Everything a stream's calls and callback use.
struct TStreamData {
    TDuplexSetup Setup;
    // The copy of samples narrower than 32 bits.
    TFormatWire Wire;
    TStreamSides Sides;
    double Rate = 0.0;
    PaStreamFlags Flags = TestStreamFlags;
    bool AskCpuLoad = false;
    PaStream* Stream = nullptr;
    TStreamCounts Counts;
    std::unique_ptr<TLoopMeasure> Loop;
    // The host's text for the last call that failed with a host error.
    std::string HostError;
};

std::atomic<bool> AnyLeftOpen{false};

// Data of streams that were left open: their callbacks may still run, so it
// lives as long as the process, and stays reachable.
void KeepForGood(std::unique_ptr<TStreamData> Data)
{
    static std::mutex Lock;
    static auto* const Kept = new std::vector<std::unique_ptr<TStreamData>>;
    std::lock_guard<std::mutex> Guard(Lock);
    Kept->push_back(std::move(Data));
}

void Fail(TRunOutcome& Outcome, PaError Code, TRunStage Stage, const std::string& HostError,
          TFailure Failure = TFailure::CallFailed)
{
    Outcome.Result = TRunResult::Error;
    Outcome.Code = Code;
    Outcome.Stage = Stage;
    Outcome.Failure = Failure;
    const char* Text = Pa_GetErrorText(Code);
    Outcome.ErrorText = Text != nullptr ? Text : "";
    Outcome.HostErrorText = HostError;
}

// A failed call: its code when it returned, else an overrun.
void Fail(TRunOutcome& Outcome, const TCallResult& Call, TRunStage Stage,
          const std::string& HostError)
{
    Fail(Outcome, Call.Code, Stage, HostError,
         Call.Returned() ? TFailure::CallFailed : TFailure::CallOverran);
}

void ReadCounts(const TStreamData& Data, TStreamFigures& Figures)
{
    const TStreamCounts& Counts = Data.Counts;
    Figures.Callbacks = Counts.Callbacks.load(std::memory_order_acquire);
    Figures.Frames = Counts.Frames.load(std::memory_order_relaxed);
    for (int Kind = 0; Kind < StatusFlagKinds; ++Kind) {
        Figures.Flags[Kind] = Counts.Flags[Kind].load(std::memory_order_relaxed);
        Figures.LateFlags[Kind] = Counts.LateFlags[Kind].load(std::memory_order_relaxed);
    }
    const double First = Counts.FirstTime.load(std::memory_order_relaxed);
    const double Last = Counts.LastTime.load(std::memory_order_relaxed);
    Figures.ClockAdvanced = std::isfinite(First) && std::isfinite(Last) && Last > First;
    for (int Channel = 0; Channel < MeasuredChannels; ++Channel)
        if (Channel < Counts.InputChannels && Figures.Callbacks > 0)
            Figures.InputPeakDb[Channel] =
                PeakDbfs(Counts.PeakBits[Channel].load(std::memory_order_relaxed));
    const double Rate = Figures.SampleRate > 0.0 ? Figures.SampleRate : Data.Rate;
    const unsigned long Nominal = FramesPerBuffer(Data.Setup);
    const double FramesPerCall = Nominal != paFramesPerBufferUnspecified ? double(Nominal)
                                 : Figures.Callbacks > 0
                                     ? double(Figures.Frames) / double(Figures.Callbacks)
                                     : 0.0;
    Figures.CallbackInterval = IntervalSpread(Counts.Intervals, FramesPerCall / Rate);
}

// The host's CPU load figure, or nothing for a host that does not measure
// it: the library's hosts that do not report 0.
std::optional<double> CpuLoadFigure(double Load)
{
    if (!std::isfinite(Load) || Load <= 0.0)
        return std::nullopt;
    return Load;
}

// Holds the started stream running, then checks that it still runs.
TCallResult HoldRunning(TStreamData& Data, PaStream* Stream, const TRunHooks& Hooks,
                        TLibraryThread& Library, TStreamFigures& Figures)
{
    // The watch goes on through the check, so that a stall at the end of
    // the hold counts in full.
    const TStreamWatch Watch(Data.Counts, Data.Loop.get());
    const auto Began = std::chrono::steady_clock::now();
    if (Hooks.HoldWatching)
        Hooks.HoldWatching(TLiveStream(Data.Counts, Data.Loop.get(),
                                       Figures.SampleRate > 0.0 ? Figures.SampleRate : Data.Rate));
    else if (Hooks.Hold)
        Hooks.Hold();
    Figures.HeldSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();
    const TCallResult Runs = CheckStreamRuns(Stream, Library, Data.Counts.Callbacks,
                                             StreamCallBound, StallBound, Hooks.WhileWaiting);
    Figures.LongestGap = Watch.LongestGap();
    return Runs;
}

// A stream that failed while it ran: one whose server or device went away
// is no longer active, or still active with a callback that never comes.
// The library would wait for that callback to stop it, and closing one
// that is gone can fail an assertion, so only a stalled one is aborted (its
// callback then stops should it come back), and closed once that returned.
void FailedRunning(TOpenStream& Owned, const TCallResult& Runs, TRunOutcome& Outcome,
                   const std::string& HostError)
{
    if (!Runs.Returned()) {
        Owned.Hung();
        Fail(Outcome, Runs, TRunStage::Run, HostError);
    } else if (Runs.Code == paTimedOut) {
        Fail(Outcome, Runs.Code, TRunStage::Run, HostError, TFailure::Stalled);
        Owned.AbortAndClose();
    } else {
        Fail(Outcome, Runs.Code, TRunStage::Run, HostError,
             Runs.Code == paDeviceUnavailable ? TFailure::StoppedRunning : TFailure::CallFailed);
        Owned.LeaveOpen();
    }
}

// Opens, starts, holds, checks, stops and closes the stream of Data, which
// the format check has passed, and records in Owned how it ended.
void RunStream(TStreamData& Data, const TRunHooks& Hooks, TLibraryThread& Library,
               TOpenStream& Owned, TRunOutcome& Outcome)
{
    TStreamData* const Shared = &Data;
    const double Rate = Data.Rate;
    const PaStreamFlags Flags = Data.Flags;
    TCallResult Call = Owned.Open(
        [Shared, Rate, Flags] {
            return Pa_OpenStream(&Shared->Stream, &Shared->Sides.Input, &Shared->Sides.Output, Rate,
                                 FramesPerBuffer(Shared->Setup), Flags, CountingCallback,
                                 &Shared->Counts);
        },
        Data.Stream);
    if (!Call.Gave(paNoError)) {
        Fail(Outcome, Call, TRunStage::Open, Data.HostError);
        return;
    }
    PaStream* const Stream = Data.Stream;
    const auto Info = Library.Ask([Stream] { return Pa_GetStreamInfo(Stream); }, StreamCallBound,
                                  Hooks.WhileWaiting);
    if (!Info.Returned()) {
        // The open stream is left as it is, unstarted.
        Owned.Hung();
        Fail(Outcome, paTimedOut, TRunStage::Open, {}, TFailure::CallOverran);
        return;
    }
    if (*Info.Value != nullptr) {
        Outcome.Figures.InputLatency = (*Info.Value)->inputLatency;
        Outcome.Figures.OutputLatency = (*Info.Value)->outputLatency;
        Outcome.Figures.SampleRate = (*Info.Value)->sampleRate;
    }

    // A stream whose start failed is left open: when its server has gone,
    // closing it fails an assertion inside the library and ends the program.
    Call = Owned.Call(Pa_StartStream);
    if (!Call.Gave(paNoError)) {
        Fail(Outcome, Call, TRunStage::Start, Data.HostError);
        Owned.LeaveOpen();
        return;
    }

    const TCallResult Runs = HoldRunning(Data, Stream, Hooks, Library, Outcome.Figures);
    if (!Runs.Gave(paNoError)) {
        FailedRunning(Owned, Runs, Outcome, Data.HostError);
        return;
    }
    // Asked while the stream still runs: a stopped stream's load says
    // nothing. On the library thread, as every call; the audio thread only
    // counts. The window's Test makes only its own calls.
    if (Data.AskCpuLoad) {
        const auto Load = Library.Ask([Stream] { return Pa_GetStreamCpuLoad(Stream); },
                                      StreamCallBound, Hooks.WhileWaiting);
        if (!Load.Returned()) {
            Owned.Hung();
            Fail(Outcome, paTimedOut, TRunStage::Run, {}, TFailure::CallOverran);
            return;
        }
        Outcome.Figures.CpuLoad = CpuLoadFigure(*Load.Value);
    }

    // A stream whose stop failed and that still runs is aborted, so that its
    // callback stops, and closed; one it left stopped may have lost its
    // server, and is left open.
    Call = Owned.Call(Pa_StopStream);
    if (!Call.Gave(paNoError)) {
        Fail(Outcome, Call, TRunStage::Stop, Data.HostError);
        if (Call.Returned() && Owned.Call(Pa_IsStreamActive).Gave(1))
            Owned.AbortAndClose();
        else
            Owned.LeaveOpen();
        return;
    }
    // Stopped: the callback runs no more, and what it measured is whole.
    if (Data.Loop)
        Outcome.Loop = Data.Loop->Finish();

    Call = Owned.Close();
    if (!Call.Gave(paNoError))
        Fail(Outcome, Call, TRunStage::Close, Data.HostError);
}

// The latency each side suggests: the devices' default low one, which
// the sides already hold, their default high one, or the seconds given.
// Runs on the library thread, which reads the devices' records.
void SuggestLatency(const TSuggestedLatency& Latency, TStreamSides& Sides)
{
    if (Latency.Kind == TLatencyKind::Given) {
        Sides.Input.suggestedLatency = Latency.Seconds;
        Sides.Output.suggestedLatency = Latency.Seconds;
    } else if (Latency.Kind == TLatencyKind::High) {
        Sides.Input.suggestedLatency =
            Pa_GetDeviceInfo(Sides.Input.device)->defaultHighInputLatency;
        Sides.Output.suggestedLatency =
            Pa_GetDeviceInfo(Sides.Output.device)->defaultHighOutputLatency;
    }
}

// Builds the stream's two sides and asks the library whether it takes
// them. False, with Outcome saying why, when it refuses them or does not
// answer: checking a format can open the device, which can hang as a stream
// call can, and a check that never answered is no refusal.
bool CheckFormat(TStreamData& Data, const TRunRequest& Request, const TRunHooks& Hooks,
                 TLibraryThread& Library, TRunOutcome& Outcome)
{
    const TDuplexSetup Setup = Request.Setup;
    const PaDeviceIndex Input = Request.InputDevice;
    const PaDeviceIndex Output = Request.OutputDevice;
    const PaSampleFormat InputFormat = Request.InputFormat;
    const PaSampleFormat OutputFormat = Request.OutputFormat;
    const TSuggestedLatency Latency = Request.Latency;
    auto Sides = std::make_shared<TStreamSides>();
    const auto Made = Library.Ask(
        [=] {
            const PaError Error =
                MakeStreamSides(Setup, Input, Output, InputFormat, OutputFormat, *Sides);
            if (Error == paNoError)
                SuggestLatency(Latency, *Sides);
            return Error;
        },
        StreamCallBound, Hooks.WhileWaiting);
    if (!Made.Returned()) {
        Fail(Outcome, paTimedOut, TRunStage::Format, {}, TFailure::CallOverran);
        return false;
    }
    if (*Made.Value != paNoError) {
        Fail(Outcome, *Made.Value, TRunStage::Format, {});
        return false;
    }
    Data.Sides = *Sides;
    Outcome.SuggestedInputLatency = Data.Sides.Input.suggestedLatency;
    Outcome.SuggestedOutputLatency = Data.Sides.Output.suggestedLatency;

    const double Rate = Data.Rate;
    const TStreamSides Checked = Data.Sides;
    const TCallResult Checking = BoundedCall(
        Library, Hooks.WhileWaiting,
        [Checked, Rate] { return Pa_IsFormatSupported(&Checked.Input, &Checked.Output, Rate); },
        Data.HostError);
    if (!Checking.Returned()) {
        Fail(Outcome, Checking, TRunStage::Format, {});
        return false;
    }
    const PaError Supported = Checking.Code;
    if (Supported != paFormatIsSupported) {
        Outcome.Result = TRunResult::Unsupported;
        Outcome.FormatCode = Supported;
        const char* Text = Pa_GetErrorText(Supported);
        Outcome.ErrorText = Text != nullptr ? Text : "";
        Outcome.HostErrorText = Data.HostError;
        return false;
    }
    return true;
}

// Points the counting callback at what it wraps: the loop's signal and
// recorder, made here with all their memory, or the wire copy.
void ArmCallback(TStreamData& Data, const TRunRequest& Request)
{
    TStreamCounts& Counts = Data.Counts;
    Counts.InputNonInterleaved = Data.Setup.InputNonInterleaved;
    Counts.InputChannels = Data.Setup.InputChannels;
    Counts.InputFormat = Request.Format;
    Counts.StartupFrames = StartupFrames(Data.Rate);
    Counts.StartupSeconds = StartupSeconds;
    if (Request.Loop) {
        Data.Loop = std::make_unique<TLoopMeasure>(*Request.Loop, Request.Format, Data.Rate,
                                                   Request.LoopSeconds);
        Data.Loop->Restart(Data.Setup);
        Counts.Inner = LoopCallback;
        Counts.InnerData = Data.Loop->CallbackData();
    } else if (BytesOf(Request.Format) == 4) {
        Counts.Inner = WireCallback;
        Counts.InnerData = &Data.Setup;
    } else {
        Data.Wire = {Data.Setup, Request.Format};
        Counts.Inner = FormatWireCallback;
        Counts.InnerData = &Data.Wire;
    }
}

} // namespace

std::uint64_t StartupFrames(double SampleRate)
{
    return std::uint64_t(std::llround(SampleRate * StartupSeconds));
}

TRunOutcome RunConfiguration(const TRunRequest& Request, const TRunHooks& Hooks,
                             TLibraryThread& Library)
{
    TRunOutcome Outcome;
    if (Library.Busy() || Library.InFlight()) {
        Outcome.Result = TRunResult::NotRun;
        Outcome.Code = paTimedOut;
        Outcome.Stage = TRunStage::Open;
        return Outcome;
    }

    // Everything the stream touches, made before it opens: the loop's
    // memory is allocated here, not on the audio thread.
    auto Data = std::make_unique<TStreamData>();
    Data->Setup = Request.Setup;
    Data->Rate = Request.SampleRate;
    Data->Flags = Request.Flags;
    Data->AskCpuLoad = Request.AskCpuLoad;
    if (!CheckFormat(*Data, Request, Hooks, Library, Outcome))
        return Outcome;
    ArmCallback(*Data, Request);

    TOpenStream Owned(Library, Hooks.WhileWaiting, Data->HostError);
    RunStream(*Data, Hooks, Library, Owned, Outcome);
    ReadCounts(*Data, Outcome.Figures);
    Outcome.Stream = Owned.Ending();
    if (Outcome.Stream.LeftOpen())
        AnyLeftOpen = true;
    if (!Owned.Released())
        KeepForGood(std::move(Data));
    return Outcome;
}

bool StreamLeftOpen()
{
    return AnyLeftOpen.load();
}

bool LibraryMustBeLeft(const TLibraryThread& Library)
{
    return StreamLeftOpen() || Library.Busy();
}

const char* StageName(TRunStage Stage)
{
    switch (Stage) {
    case TRunStage::Format:
        return "format";
    case TRunStage::Open:
        return "open";
    case TRunStage::Start:
        return "start";
    case TRunStage::Run:
        return "run";
    case TRunStage::Stop:
        return "stop";
    case TRunStage::Close:
        return "close";
    }
    return "";
}

} // namespace tandemo
