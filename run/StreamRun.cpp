// SPDX-License-Identifier: MIT

#include "run/StreamRun.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback/LoopMeasure.h"
#include "library/StallCheck.h"
#include "Tandemomain/StreamParameters.h"
#include "Tandemomain/TestPlan.h"
#include "Tandemomain/WireCallback.h"

namespace tandemo {

namespace {

using namespace std::chrono_literals;

// Everything a stream's calls and callback use.
struct TStreamData {
    TDuplexSetup Setup;
    TStreamSides Sides;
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

// Runs a stream call within the bound; a host error's own text is read on
// the library thread right after the call that raised it.
PaError Bounded(TLibraryThread& Library, const TRunHooks& Hooks, TStreamData* Data,
                std::function<PaError()> Call, TCallEnd* End = nullptr)
{
    auto HostError = std::make_shared<std::string>();
    const PaError Result = Library.Run(
        [Call = std::move(Call), HostError] {
            const PaError Code = Call();
            if (Code == paUnanticipatedHostError) {
                const PaHostErrorInfo* Info = Pa_GetLastHostErrorInfo();
                if (Info != nullptr && Info->errorText != nullptr)
                    *HostError = Info->errorText;
            }
            return Code;
        },
        StreamCallBound, Hooks.WhileWaiting, End);
    if (Result == paUnanticipatedHostError && Data != nullptr)
        Data->HostError = *HostError;
    return Result;
}

void Fail(TRunOutcome& Outcome, PaError Code, TRunStage Stage, const std::string& HostError)
{
    Outcome.Result = TRunResult::Error;
    Outcome.Code = Code;
    Outcome.Stage = Stage;
    const char* Text = Pa_GetErrorText(Code);
    Outcome.ErrorText = Text != nullptr ? Text : "";
    Outcome.HostErrorText = HostError;
}

// Watches a running stream from a thread of its own while the face holds
// it: how long callbacks stay away, and the loop measurement's intake.
class TWatch {
public:
    TWatch(const TStreamCounts& Counts, TLoopMeasure* Loop)
        : Thread([this, &Counts, Loop] { Watch(Counts, Loop); })
    {
    }
    ~TWatch()
    {
        Done = true;
        Thread.join();
    }
    double LongestGap() const { return Longest.load(); }

private:
    void Watch(const TStreamCounts& Counts, TLoopMeasure* Loop)
    {
        std::uint64_t Seen = 0;
        auto LastMove = std::chrono::steady_clock::now();
        auto LastPoll = LastMove;
        while (!Done.load()) {
            std::this_thread::sleep_for(10ms);
            const auto Now = std::chrono::steady_clock::now();
            const std::uint64_t Count = Counts.Callbacks.load(std::memory_order_acquire);
            if (Count != Seen) {
                Seen = Count;
                LastMove = Now;
            } else if (Seen > 0) {
                const double Gap = std::chrono::duration<double>(Now - LastMove).count();
                if (Gap > Longest.load())
                    Longest = Gap;
            }
            if (Loop != nullptr && Now - LastPoll >= 50ms) {
                Loop->Poll();
                LastPoll = Now;
            }
        }
        if (Loop != nullptr)
            Loop->Poll();
    }

    std::atomic<bool> Done{false};
    std::atomic<double> Longest{0.0};
    std::thread Thread;
};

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
}

// Opens, starts, holds, checks, stops and closes the stream of Data, which
// the format check has passed. Returns whether the stream was closed or
// never opened, so that its data may go.
bool RunStream(TStreamData& Data, const TRunRequest& Request, const TRunHooks& Hooks,
               TLibraryThread& Library, TRunOutcome& Outcome)
{
    TStreamData* const Shared = &Data;
    const double Rate = Request.SampleRate;
    TCallEnd End = TCallEnd::Returned;
    PaError Error = Bounded(
        Library, Hooks, Shared,
        [Shared, Rate] {
            return Pa_OpenStream(&Shared->Stream, &Shared->Sides.Input, &Shared->Sides.Output, Rate,
                                 FramesPerBuffer(Shared->Setup), TestStreamFlags, CountingCallback,
                                 &Shared->Counts);
        },
        &End);
    if (Error != paNoError) {
        Fail(Outcome, Error, TRunStage::Open, Data.HostError);
        // An open that overran may still open the stream, whenever it
        // returns: its data stays, and the stream counts as left open.
        Outcome.CallOverran = End == TCallEnd::Overran;
        return !Outcome.CallOverran;
    }
    PaStream* const Stream = Data.Stream;
    Outcome.Stream = Stream;
    const auto Info = Library.Ask([Stream] { return Pa_GetStreamInfo(Stream); }, StreamCallBound,
                                  Hooks.WhileWaiting);
    if (!Info) {
        // The open stream is left as it is, unstarted.
        Fail(Outcome, paTimedOut, TRunStage::Open, {});
        Outcome.CallOverran = true;
        return false;
    }
    if (*Info != nullptr) {
        Outcome.Figures.InputLatency = (*Info)->inputLatency;
        Outcome.Figures.OutputLatency = (*Info)->outputLatency;
        Outcome.Figures.SampleRate = (*Info)->sampleRate;
    }

    // A stream whose start failed is left open: when its server has gone,
    // closing it fails an assertion inside the library and ends the program.
    Error = Bounded(Library, Hooks, Shared, [Stream] { return Pa_StartStream(Stream); }, &End);
    if (Error != paNoError) {
        Fail(Outcome, Error, TRunStage::Start, Data.HostError);
        Outcome.CallOverran = End == TCallEnd::Overran;
        return false;
    }

    // A stream whose server or device went away is no longer active, or
    // still active with a callback that never comes: the library would wait
    // for that callback to stop it, and closing it can fail an assertion, so
    // it is neither stopped nor closed. A stalled stream is aborted, so that
    // its callback stops should it come back. The watch goes on through that
    // check, so that a stall at the end of the hold counts in full.
    bool Overran = false;
    {
        const TWatch Watch(Data.Counts, Data.Loop.get());
        const auto Began = std::chrono::steady_clock::now();
        if (Hooks.Hold)
            Hooks.Hold();
        Outcome.Figures.HeldSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();
        Error = CheckStreamRuns(Stream, Library, Data.Counts.Callbacks, StreamCallBound, StallBound,
                                Hooks.WhileWaiting, &Overran);
        Outcome.Figures.LongestGap = Watch.LongestGap();
    }
    if (Error != paNoError) {
        Fail(Outcome, Error, TRunStage::Run, Data.HostError);
        Outcome.CallOverran = Overran;
        if (Error == paTimedOut && !Overran && !Library.Busy())
            Outcome.Aborted = Bounded(Library, Hooks, Shared,
                                      [Stream] { return Pa_AbortStream(Stream); }) == paNoError;
        return false;
    }

    // A stream whose stop failed is not closed either. Should it still run,
    // it is aborted, so that its callback stops.
    Error = Bounded(Library, Hooks, Shared, [Stream] { return Pa_StopStream(Stream); }, &End);
    if (Error != paNoError) {
        Fail(Outcome, Error, TRunStage::Stop, Data.HostError);
        Outcome.CallOverran = End == TCallEnd::Overran;
        if (!Library.Busy() &&
            Bounded(Library, Hooks, Shared, [Stream] { return Pa_IsStreamActive(Stream); }) == 1)
            (void)Bounded(Library, Hooks, Shared, [Stream] { return Pa_AbortStream(Stream); });
        return false;
    }
    // Stopped: the callback runs no more, and what it measured is whole.
    if (Data.Loop)
        Outcome.Loop = Data.Loop->Finish();

    Error = Bounded(Library, Hooks, Shared, [Stream] { return Pa_CloseStream(Stream); }, &End);
    if (Error != paNoError) {
        Outcome.CallOverran = End == TCallEnd::Overran;
        // Stopped, so its callback runs no more: nothing is left to deal
        // with, though what it used is kept as for any stream not closed.
        Fail(Outcome, Error, TRunStage::Close, Data.HostError);
        Outcome.Stream = nullptr;
        return false;
    }
    Outcome.Stream = nullptr;
    return true;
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
    const TDuplexSetup Setup = Request.Setup;
    const PaDeviceIndex Input = Request.InputDevice;
    const PaDeviceIndex Output = Request.OutputDevice;
    const PaSampleFormat InputFormat = Request.InputFormat;
    const PaSampleFormat OutputFormat = Request.OutputFormat;
    auto Sides = std::make_shared<TStreamSides>();
    const auto Made = Library.Ask(
        [=] { return MakeStreamSides(Setup, Input, Output, InputFormat, OutputFormat, *Sides); },
        StreamCallBound, Hooks.WhileWaiting);
    if (!Made) {
        Fail(Outcome, paTimedOut, TRunStage::Format, {});
        return Outcome;
    }
    if (*Made != paNoError) {
        Fail(Outcome, *Made, TRunStage::Format, {});
        return Outcome;
    }
    Data->Sides = *Sides;

    // Checking a format can open the device, which can hang as a stream
    // call can; a check that never answered is no refusal.
    const double Rate = Request.SampleRate;
    const TStreamSides Checked = Data->Sides;
    TCallEnd Checking = TCallEnd::Returned;
    const PaError Supported = Bounded(
        Library, Hooks, Data.get(),
        [Checked, Rate] { return Pa_IsFormatSupported(&Checked.Input, &Checked.Output, Rate); },
        &Checking);
    if (Checking != TCallEnd::Returned) {
        Fail(Outcome, paTimedOut, TRunStage::Format, {});
        Outcome.CallOverran = Checking == TCallEnd::Overran;
        return Outcome;
    }
    if (Supported != paFormatIsSupported) {
        Outcome.Result = TRunResult::Unsupported;
        Outcome.FormatCode = Supported;
        const char* Text = Pa_GetErrorText(Supported);
        Outcome.ErrorText = Text != nullptr ? Text : "";
        Outcome.HostErrorText = Data->HostError;
        return Outcome;
    }

    TStreamCounts& Counts = Data->Counts;
    Counts.InputNonInterleaved = Setup.InputNonInterleaved;
    Counts.InputChannels = Setup.InputChannels;
    Counts.StartupFrames = StartupFrames(Rate);
    Counts.StartupSeconds = StartupSeconds;
    if (Request.Loop) {
        Data->Loop = std::make_unique<TLoopMeasure>(*Request.Loop, Rate, Request.LoopSeconds);
        Data->Loop->Restart(Setup);
        Counts.Inner = LoopCallback;
        Counts.InnerData = Data->Loop->CallbackData();
    } else {
        Counts.Inner = WireCallback;
        Counts.InnerData = &Data->Setup;
    }

    const bool Closed = RunStream(*Data, Request, Hooks, Library, Outcome);
    ReadCounts(*Data, Outcome.Figures);
    if (!Closed) {
        Outcome.LeftOpen = Outcome.Stream != nullptr || Outcome.CallOverran || Library.Busy();
        if (Outcome.LeftOpen)
            AnyLeftOpen = true;
        KeepForGood(std::move(Data));
    }
    return Outcome;
}

bool StreamLeftOpen()
{
    return AnyLeftOpen.load();
}

PaError InitialiseLibrary(TLibraryThread& Library, const TLibraryThread::TWaitHook& Hook)
{
    return Library.Run([] { return Pa_Initialize(); }, LibraryLifeBound, Hook);
}

PaError TerminateLibrary(TLibraryThread& Library, const TLibraryThread::TWaitHook& Hook)
{
    return Library.Run([] { return Pa_Terminate(); }, LibraryLifeBound, Hook);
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
