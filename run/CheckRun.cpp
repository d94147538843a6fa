// SPDX-License-Identifier: MIT

#include "CheckRun.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "LibraryThread.h"
#include "LoopCallback.h"
#include "LoopRecorder.h"
#include "StallCheck.h"
#include "StreamParameters.h"
#include "TestLog.h"
#include "TestPlan.h"
#include "WireCallback.h"

namespace tandemo {

namespace {

// What one stream's calls and callback use. A call that overruns its bound
// goes on using it after the check has moved on, and so may the stream's
// callback: it is then kept for the rest of the process.
struct TStreamData {
    TDuplexSetup Setup;
    TStreamSides Sides;
    PaStream* Stream = nullptr;
    TStreamCounts Counts;
    std::unique_ptr<TLoopRecorder> Recorder;
};

void Fail(TConfigurationReport& Report, PaError Code, const char* Stage)
{
    Report.Result = TRunResult::Error;
    Report.Code = Code;
    Report.ErrorText = Pa_GetErrorText(Code) != nullptr ? Pa_GetErrorText(Code) : "";
    Report.Stage = Stage;
    const TLines Block = TestLog::ErrorLines(Code);
    Report.Lines.insert(Report.Lines.end(), Block.begin(), Block.end());
}

// Runs one stream call through the library thread, within the bound the
// window uses.
PaError Bounded(TLibraryThread& Library, TLibraryThread::TCall Call)
{
    return Library.Run(std::move(Call), StreamCallBound);
}

TConfigurationReport RunConfiguration(std::uint32_t Number, TStreamData& Data,
                                      const TCheckOptions& Options, TLibraryThread& Library)
{
    const TDuplexSetup& Setup = Data.Setup;
    TConfigurationReport Report;
    Report.Number = int(Number);
    Report.Setup = Setup;
    Report.Lines = {TestLog::ConfigurationLine(Number)};
    const TLines Parameters = TestLog::ParameterLines(Setup);
    Report.Lines.insert(Report.Lines.end(), Parameters.begin(), Parameters.end());

    PaError Error = MakeStreamSides(Setup, Options.Devices.Input, Options.Devices.Output,
                                    TestSampleFormat, TestSampleFormat, Data.Sides);
    if (Error != paNoError) {
        Fail(Report, Error, "open");
        return Report;
    }
    if (Pa_IsFormatSupported(&Data.Sides.Input, &Data.Sides.Output, TestSampleRate) !=
        paFormatIsSupported) {
        Report.Lines.push_back(TestLog::FormatRefusedLine);
        Report.Result = TRunResult::Unsupported;
        return Report;
    }

    if (Data.Recorder) {
        Data.Recorder->Restart(Setup);
        Data.Counts.Inner = LoopCallback;
        Data.Counts.InnerData = Data.Recorder.get();
    } else {
        Data.Counts.Inner = WireCallback;
        Data.Counts.InnerData = &Data.Setup;
    }

    TStreamData* const Shared = &Data;
    Error = Bounded(Library, [Shared] {
        return Pa_OpenStream(&Shared->Stream, &Shared->Sides.Input, &Shared->Sides.Output,
                             TestSampleRate, FramesPerBuffer(Shared->Setup), TestStreamFlags,
                             CountingCallback, &Shared->Counts);
    });
    if (Error != paNoError) {
        Fail(Report, Error, "open");
        return Report;
    }
    PaStream* const Stream = Data.Stream;
    if (const PaStreamInfo* Info = Pa_GetStreamInfo(Stream)) {
        Report.InputLatency = Info->inputLatency;
        Report.OutputLatency = Info->outputLatency;
        Report.SampleRate = Info->sampleRate;
    }

    // Start, run, stop and close; the first failure ends the stream's run.
    // A stream that stalled or died is neither stopped nor closed: the
    // library would wait on it, or fail an assertion.
    const char* Stage = "start";
    Error = Bounded(Library, [Stream] { return Pa_StartStream(Stream); });
    if (Error == paNoError) {
        Stage = "run";
        std::this_thread::sleep_for(std::chrono::duration<double>(Options.Seconds));
        Error = CheckStreamRuns(Stream, Library, StreamCallBound, StallBound);
    }
    if (Error == paNoError) {
        Stage = "stop";
        Error = Bounded(Library, [Stream] { return Pa_StopStream(Stream); });
        // A stream whose stop failed is aborted should it still run, so
        // that its callback lets go of its data.
        if (Error != paNoError && !Library.Busy() &&
            Bounded(Library, [Stream] { return Pa_IsStreamActive(Stream); }) == 1)
            Bounded(Library, [Stream] { return Pa_AbortStream(Stream); });
    }
    if (Error == paNoError) {
        Stage = "close";
        Error = Bounded(Library, [Stream] { return Pa_CloseStream(Stream); });
    }

    const TStreamCounts& Counts = Data.Counts;
    Report.Callbacks = Counts.Callbacks.load(std::memory_order_acquire);
    Report.Frames = Counts.Frames.load(std::memory_order_relaxed);
    for (int Kind = 0; Kind < StatusFlagKinds; ++Kind)
        Report.Flags[Kind] = Counts.Flags[Kind].load(std::memory_order_relaxed);
    const double First = Counts.FirstTime.load(std::memory_order_relaxed);
    const double Last = Counts.LastTime.load(std::memory_order_relaxed);
    Report.ClockAdvanced = std::isfinite(First) && std::isfinite(Last) && Last > First;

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
    TLibraryThread Library;
    std::uint32_t Number = 0;
    for (const TDuplexSetup& Setup : TestConfigurations) {
        // Each stream's data is made before it opens: the recorder's memory
        // is allocated here, not on the audio thread.
        auto Data = std::make_unique<TStreamData>();
        Data->Setup = Setup;
        if (Options.Loopback)
            Data->Recorder = std::make_unique<TLoopRecorder>(Options.Exact ? TLoopSignal::Patterns
                                                                           : TLoopSignal::Noise,
                                                             TestSampleRate, Options.Seconds);
        if (Library.Busy()) {
            // A call of an earlier stream has still not returned: nothing
            // more is opened.
            TConfigurationReport Busy;
            Busy.Number = int(Number);
            Busy.Setup = Setup;
            Busy.Lines = {TestLog::ConfigurationLine(Number), TestLog::LibraryBusyLine};
            Fail(Busy, paTimedOut, "open");
            Report.Configurations.push_back(Busy);
        } else {
            Report.Configurations.push_back(RunConfiguration(Number, *Data, Options, Library));
        }
        ++Number;
        if (Library.Busy())
            (void)Data.release();
    }
    Report.LibraryStuck = Library.Busy();
    return Report;
}

} // namespace tandemo
