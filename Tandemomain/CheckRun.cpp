// SPDX-License-Identifier: MIT

#include "CheckRun.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "LoopCallback.h"
#include "LoopRecorder.h"
#include "WireCallback.h"

namespace {

// ---- interim: to be replaced by the shared core's functions --------------

constexpr double CallBound = 5.0;
// Seconds the callback count may stand still before LetRun gives the stream up. It also limits the
// wait for the first callback.
constexpr double StallBound = 1.0;

std::string LayoutText(bool NonInterleaved)
{
    return NonInterleaved ? "NOT interleaved" : "interleaved";
}

TLines ConfigurationLines(int Number, const TDuplexSetup& Setup)
{
    return {"Configuration " + std::to_string(Number),
            " input:\t\t" + LayoutText(Setup.InputNonInterleaved),
            " output:\t\t" + LayoutText(Setup.OutputNonInterleaved),
            " input channels:\t" + std::to_string(Setup.InputChannels),
            " output channels:\t" + std::to_string(Setup.OutputChannels),
            "framesPerCallback:\t" + std::to_string(Setup.FramesPerCallback)};
}

// Runs Call on a thread of its own and waits at most CallBound seconds for its result. Stuck stays
// set once a call overruns: from then on no further call is started and each returns paTimedOut at
// once.
PaError Bounded(const std::function<PaError()>& Call, bool& Stuck)
{
    if (Stuck)
        return paTimedOut;
    // Shared with the thread, so that a call which returns after the wait was given up still has a
    // promise to write to.
    auto Result = std::make_shared<std::promise<PaError>>();
    std::future<PaError> Future = Result->get_future();
    // Detached because joining would wait for the very call that may never return.
    std::thread([Result, Call] { Result->set_value(Call()); }).detach();
    if (Future.wait_for(std::chrono::duration<double>(CallBound)) != std::future_status::ready) {
        Stuck = true;
        return paTimedOut;
    }
    return Future.get();
}

void StreamParameters(const TDuplexSetup& Setup, PaDeviceIndex InputDevice,
                      PaDeviceIndex OutputDevice, PaStreamParameters& Input,
                      PaStreamParameters& Output)
{
    // Clearing the whole structure also leaves the host API specific pointer null.
    Input = {};
    Input.device = InputDevice;
    Input.channelCount = Setup.InputChannels;
    // The layout is one flag bit added to the sample format. With it set, the buffer argument is a
    // table of channel pointers instead of one block of frames.
    Input.sampleFormat = paFloat32 | (Setup.InputNonInterleaved ? paNonInterleaved : 0);
    // The device index must be one the library knows: for any other it returns null, and the
    // result is read without a check. The same holds for the output below.
    Input.suggestedLatency = Pa_GetDeviceInfo(InputDevice)->defaultLowInputLatency;
    Output = {};
    Output.device = OutputDevice;
    Output.channelCount = Setup.OutputChannels;
    Output.sampleFormat = paFloat32 | (Setup.OutputNonInterleaved ? paNonInterleaved : 0);
    Output.suggestedLatency = Pa_GetDeviceInfo(OutputDevice)->defaultLowOutputLatency;
}

// ---- end of interim ------------------------------------------------------

double Now()
{
    // Taken from the steady clock, so setting the system time does not disturb it. Its starting
    // point is arbitrary: only differences between two values mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Marks the report as failed and adds the error block after the lines it already holds, so the
// configuration's own lines stay in front.
void Fail(TConfigurationReport& Report, PaError Code, const char* Stage)
{
    Report.Result = TRunResult::Error;
    Report.Code = Code;
    Report.ErrorText = Pa_GetErrorText(Code) != nullptr ? Pa_GetErrorText(Code) : "";
    Report.Stage = Stage;
    const TLines Block = ErrorBlockLines(Code, Report.ErrorText);
    Report.Lines.insert(Report.Lines.end(), Block.begin(), Block.end());
}

// Lets the stream run for Seconds, and at least until its first callback,
// watching that its callback keeps coming. The library's code when the
// stream died or stalled, else paNoError.
PaError LetRun(PaStream* Stream, const TStreamCounts& Counts, double Seconds)
{
    const double Start = Now();
    double LastProgress = Start;
    std::uint64_t Seen = 0;
    // With Seconds at 0 the loop still goes on until one callback has been seen, or until the
    // stall check below ends it.
    while (Now() - Start < Seconds || Seen == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::uint64_t Calls = Counts.Callbacks.load(std::memory_order_acquire);
        if (Calls != Seen) {
            Seen = Calls;
            LastProgress = Now();
        } else if (Now() - LastProgress > StallBound) {
            const PaError Active = Pa_IsStreamActive(Stream);
            // A negative answer is itself an error code and is passed on. 1 means the stream
            // counts as active though its callback is silent, hence a timeout; 0 means it has
            // stopped by itself.
            return Active < 0 ? Active : Active == 1 ? paTimedOut : paDeviceUnavailable;
        }
    }
    return paNoError;
}

// What a stream's callback reads: the configuration, the counts, and with a
// loopback the recorder. It outlives a stream that a stuck call leaves
// behind.
struct TStreamData {
    TDuplexSetup Setup;
    TStreamCounts Counts;
    // Null without a loopback; RunConfiguration picks the callback by this.
    std::unique_ptr<TLoopRecorder> Recorder;
};

// Takes one stream through open, start, run, stop and close. Each step runs only if the one before
// gave paNoError, and Stage names the step under way, so a failure is reported with the place it
// came from. Data must stay alive as long as the stream can call back.
TConfigurationReport RunConfiguration(int Number, TStreamData& Data, const TCheckOptions& Options,
                                      bool& Stuck)
{
    const TDuplexSetup& Setup = Data.Setup;
    TConfigurationReport Report;
    Report.Number = Number;
    Report.Setup = Setup;
    Report.Lines = ConfigurationLines(Number, Setup);

    PaStreamParameters Input;
    PaStreamParameters Output;
    StreamParameters(Setup, Options.Devices.Input, Options.Devices.Output, Input, Output);
    // A refused format is a result of its own, not an error: no stream is opened and no error
    // block is added.
    if (Pa_IsFormatSupported(&Input, &Output, 44100.0) != paFormatIsSupported) {
        Report.Lines.push_back("requested format is not supported");
        Report.Result = TRunResult::Unsupported;
        return Report;
    }

    // The inner callback and its data are set before the stream opens, since CountingCallback is
    // handed the counts that hold them.
    if (Data.Recorder) {
        Data.Recorder->Restart(Setup);
        Data.Counts.Inner = LoopCallback;
        Data.Counts.InnerData = Data.Recorder.get();
    } else {
        Data.Counts.Inner = WireCallback;
        Data.Counts.InnerData = &Data.Setup;
    }

    PaStream* Stream = nullptr;
    PaError Error = Bounded(
        [&] {
            return Pa_OpenStream(&Stream, &Input, &Output, 44100.0, 64, paClipOff, CountingCallback,
                                 &Data.Counts);
        },
        Stuck);
    if (Error != paNoError) {
        Fail(Report, Error, "open");
        return Report;
    }
    if (const PaStreamInfo* Info = Pa_GetStreamInfo(Stream)) {
        Report.InputLatency = Info->inputLatency;
        Report.OutputLatency = Info->outputLatency;
        Report.SampleRate = Info->sampleRate;
    }

    const char* Stage = "start";
    Error = Bounded([&] { return Pa_StartStream(Stream); }, Stuck);
    if (Error == paNoError) {
        Stage = "run";
        Error = LetRun(Stream, Data.Counts, Options.Seconds);
    }
    if (Error == paNoError) {
        Stage = "stop";
        Error = Bounded([&] { return Pa_StopStream(Stream); }, Stuck);
    }
    if (Error == paNoError) {
        Stage = "close";
        Error = Bounded([&] { return Pa_CloseStream(Stream); }, Stuck);
    } else if (!Stuck && Pa_IsStreamActive(Stream) == 1) {
        // The result is dropped on purpose, so that Error and Stage keep the first failure. Once a
        // call is stuck, the library is not asked anything more here.
        Bounded([&] { return Pa_AbortStream(Stream); }, Stuck);
    }

    const TStreamCounts& Counts = Data.Counts;
    // Read after a failure too, so the report shows how far the stream got.
    Report.Callbacks = Counts.Callbacks.load(std::memory_order_acquire);
    Report.Frames = Counts.Frames.load(std::memory_order_relaxed);
    for (int Kind = 0; Kind < StatusFlagKinds; ++Kind)
        Report.Flags[Kind] = Counts.Flags[Kind].load(std::memory_order_relaxed);
    const double First = Counts.FirstTime.load(std::memory_order_relaxed);
    const double Last = Counts.LastTime.load(std::memory_order_relaxed);
    // Needs two different finite times: 10.0 and then 12.5 count as an advance, while a single
    // callback, with both times equal, does not.
    Report.ClockAdvanced = std::isfinite(First) && std::isfinite(Last) && Last > First;

    // A recording is analysed only when every step succeeded.
    if (Error != paNoError)
        Fail(Report, Error, Stage);
    else if (Data.Recorder)
        Report.Loop = AnalyseLoop(Data.Recorder->Recording());
    return Report;
}

} // namespace

TCheckReport RunCheck(const TAudioSystem& System, const TCheckOptions& Options)
{
    TCheckReport Report;
    Report.System = System;
    Report.Devices = Options.Devices;
    Report.Seconds = Options.Seconds;
    Report.Loopback = Options.Loopback;
    int Number = 0;
    // The output layout changes fastest: 0 is interleaved both ways, 1 has only the output
    // non-interleaved, 2 only the input, 3 both.
    for (const bool InputNonInterleaved : {false, true})
        for (const bool OutputNonInterleaved : {false, true}) {
            // Each stream's data is made before it opens: the recorder's
            // memory is allocated here, not on the audio thread.
            auto Data = std::make_unique<TStreamData>();
            Data->Setup = TDuplexSetup{InputNonInterleaved, OutputNonInterleaved, 2, 2, 64};
            if (Options.Loopback)
                Data->Recorder = std::make_unique<TLoopRecorder>(
                    Options.Exact ? TLoopSignal::Patterns : TLoopSignal::Noise, 44100.0,
                    Options.Seconds);
            // LibraryStuck is passed by reference and carries over: after a stuck call the later
            // configurations are still reported, but their streams are not opened.
            Report.Configurations.push_back(
                RunConfiguration(Number++, *Data, Options, Report.LibraryStuck));
            // A stream left behind by a stuck call may still call back into
            // its data: that is kept for the rest of the process.
            if (Report.LibraryStuck)
                (void)Data.release();
        }
    return Report;
}
