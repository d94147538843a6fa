// SPDX-License-Identifier: MIT

#include "run/CheckRun.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "run/SetUpProbe.h"
#include "Tandemomain/TestLog.h"
#include "Tandemomain/TestPlan.h"
#include "text/Number.h"

namespace tandemo {

namespace {

TRunRequest RequestFor(const TDuplexSetup& Setup, const TStreamChoice& Stream, double Rate,
                       const TCheckOptions& Options)
{
    TRunRequest Request;
    Request.Setup = Setup;
    Request.InputDevice = Options.Devices.Input;
    Request.OutputDevice = Options.Devices.Output;
    Request.SampleRate = Rate;
    Request.Format = Stream.Format;
    Request.InputFormat = PaFormatOf(Stream.Format);
    Request.OutputFormat = PaFormatOf(Stream.Format);
    Request.Latency = Stream.Latency;
    Request.Flags = CheckStreamFlags(Stream.Format);
    Request.AskCpuLoad = true;
    if (Options.Loopback) {
        Request.Loop = Options.Exact ? TLoopSignal::Patterns : TLoopSignal::Noise;
        Request.LoopSeconds = Options.Seconds;
    }
    return Request;
}

// The window's log lines of a configuration after its number: its
// parameters and the refusal line or the error block, as the library gave
// them; the busy line for one the library's stuck call kept from running,
// and nothing for one not run because its server is gone.
void AddWindowLines(TConfigurationReport& Configuration, bool ServerGone)
{
    const TRunOutcome& Outcome = Configuration.Outcome;
    TLines& Lines = Configuration.Lines;
    if (Outcome.Result == TRunResult::NotRun) {
        if (!ServerGone)
            Lines.push_back(TestLog::LibraryBusyLine);
        return;
    }
    const TLines Parameters = TestLog::ParameterLines(Configuration.Setup);
    Lines.insert(Lines.end(), Parameters.begin(), Parameters.end());
    if (Outcome.Result == TRunResult::Unsupported)
        Lines.push_back(TestLog::FormatRefusedLine);
    if (Outcome.Result == TRunResult::Error) {
        const TLines Block = TestLog::ErrorLines(Outcome.Code, Outcome.HostErrorText);
        Lines.insert(Lines.end(), Block.begin(), Block.end());
    }
}

TJudging JudgingFor(const TAudioSystem& System, const TCheckOptions& Options)
{
    TJudging Judging;
    Judging.Loopback = Options.Loopback;
    Judging.Exact = Options.Exact;
    Judging.SeparateDevices = Options.Devices.Input != Options.Devices.Output;
    const int HostApi = Options.Devices.HostApi;
    if (HostApi >= 0 && std::size_t(HostApi) < System.HostApis.size())
        Judging.Server = ServerOf(System.HostApis[std::size_t(HostApi)].Name);
    return Judging;
}

// A stream that failed may have lost its server or device: terminating the
// library then can wait on it or fail one of its assertions. A stream that
// stalled and was aborted and closed in time left the library in order.
bool MayHaveLostItsServer(const TRunOutcome& Outcome)
{
    return Outcome.Result == TRunResult::Error &&
           Outcome.Stream.End != TStreamEnd::AbortedAndClosed;
}

const TDeviceFacts* DeviceOf(const TAudioSystem& System, int Index)
{
    for (const TDeviceFacts& Device : System.Devices)
        if (Device.Index == Index)
            return &Device;
    return nullptr;
}

} // namespace

double RateFor(const TAudioSystem& System, const TCheckOptions& Options)
{
    if (Options.Stream.SampleRate)
        return *Options.Stream.SampleRate;
    for (const int Index : {Options.Devices.Input, Options.Devices.Output})
        if (const TDeviceFacts* Device = DeviceOf(System, Index);
            Device != nullptr && Device->DefaultSampleRate > 0.0)
            return Device->DefaultSampleRate;
    return TestSampleRate;
}

TCheckSteps::TCheckSteps(const TAudioSystem& OfSystem, const TCheckOptions& Given)
    : System(OfSystem), Options(Given), Judging(JudgingFor(OfSystem, Given))
{
    Hooks.HoldWatching = [&Given](const TLiveStream& Live) {
        using namespace std::chrono;
        const auto Began = steady_clock::now();
        const auto End =
            Began + duration_cast<steady_clock::duration>(duration<double>(Given.Seconds));
        const auto Period = duration_cast<steady_clock::duration>(duration<double>(ProgressPeriod));
        auto NextProgress = Began;
        // In short steps, so that a request to stop ends the hold soon.
        for (auto Now = Began; !(Given.Interrupted && Given.Interrupted()) && Now < End;
             Now = steady_clock::now()) {
            if (Given.Progress && Now >= NextProgress) {
                Given.Progress(Live.Read(duration<double>(Now - Began).count()));
                NextProgress = Now + Period;
            }
            std::this_thread::sleep_for(
                std::min<steady_clock::duration>(milliseconds(20), End - Now));
        }
    };
}

TConfigurationReport TCheckSteps::Run(const TStreamChoice& Stream, double Rate,
                                      std::uint32_t Number, const std::string& Name)
{
    TConfigurationReport Configuration;
    Configuration.Number = int(Number);
    Configuration.Setup = SetupFor(Stream, Number);
    Configuration.SampleRate = Rate;
    Configuration.Format = Stream.Format;
    Configuration.Latency = Stream.Latency;
    Configuration.Lines = {TestLog::ConfigurationLine(Number)};

    // Once a server is gone, the library's next call on it says
    // something else ("Insufficient memory", "Illegal combination of
    // I/O devices"), and may fail an assertion of its own: no stream
    // is tried on it again.
    if (Judging.ServerGone) {
        Configuration.Outcome.Result = TRunResult::NotRun;
        Configuration.Outcome.Stage = TRunStage::Format;
    } else {
        const TRunRequest Request = RequestFor(Configuration.Setup, Stream, Rate, Options);
        Configuration.Outcome = RunConfiguration(Request, Hooks);
        Configuration.Refusal = RefusalOf(Request, Configuration.Outcome);
    }
    AddWindowLines(Configuration, Judging.ServerGone);
    Judging.Refusal = Configuration.Refusal;
    Configuration.Verdict = Judge(Configuration.Outcome, Judging);
    // A signal that cut the configuration's run short: it failed, and
    // says so first, before what it measured in the time it had.
    const double Held = Configuration.Outcome.Figures.HeldSeconds;
    Configuration.Interrupted =
        Options.Interrupted && Options.Interrupted() && Held < Options.Seconds;
    if (Configuration.Interrupted) {
        TVerdict& Cut = Configuration.Verdict;
        Cut.Faults.insert(Cut.Faults.begin(), "interrupted after " + Fixed(Held, 2) + " s of its " +
                                                  Short(Options.Seconds) + " s");
        Cut.FaultCodes.insert(Cut.FaultCodes.begin(), "interrupted");
        Cut.Worked = false;
    }

    const TVerdict& Verdict = Configuration.Verdict;
    Judging.ServerGone = Judging.ServerGone || Verdict.ServerGone;
    if (Verdict.Died) {
        Judging.DiedIn = Configuration.Number;
        Judging.DiedInName =
            Name.empty() ? "configuration " + std::to_string(Configuration.Number) : Name;
    } else if (Configuration.Outcome.Result == TRunResult::Ran)
        Judging.DiedIn.reset();
    LostServer = LostServer || MayHaveLostItsServer(Configuration.Outcome);
    return Configuration;
}

std::optional<TRefusal> TCheckSteps::RefusalOf(const TRunRequest& Request,
                                               const TRunOutcome& Outcome)
{
    // A server that went away takes its devices' answers with it, and
    // asking it more can fail the library's assertions.
    if (Outcome.Result != TRunResult::Unsupported || Judging.DiedIn || Judging.ServerGone)
        return std::nullopt;
    // Configurations refused alike differ only in their layouts, which the
    // library converts: the part is probed once for them.
    if (Refused && Refused->Code == Outcome.FormatCode &&
        Refused->HostErrorText == Outcome.HostErrorText && RefusedRate == Request.SampleRate &&
        RefusedFrames == Request.Setup.FramesPerCallback)
        return Refused;
    TProbeBudget Budget(RefusalProbeBound, StreamCallBound, Options.Interrupted);
    Refused = FindRefusedPart(System, Request, Outcome, Budget);
    RefusedRate = Request.SampleRate;
    RefusedFrames = Request.Setup.FramesPerCallback;
    return Refused;
}

bool TCheckSteps::EndAtOnce() const
{
    return LibraryMustBeLeft() || LostServer;
}

TCheckReport RunCheck(const TAudioSystem& System, const TCheckOptions& Options)
{
    TCheckReport Report;
    Report.System = System;
    Report.Devices = Options.Devices;
    Report.Stream = Options.Stream;
    Report.Seconds = Options.Seconds;
    Report.Loopback = Options.Loopback;
    Report.Exact = Options.Exact;

    TCheckSteps Steps(System, Options);
    const double Rate = RateFor(System, Options);
    for (const int Number : LayoutsOf(Options.Stream)) {
        if (Options.Interrupted && Options.Interrupted()) {
            Report.Interrupted = true;
            break;
        }
        Report.Configurations.push_back(Steps.Run(Options.Stream, Rate, std::uint32_t(Number)));
        Report.Interrupted = Report.Interrupted || (Options.Interrupted && Options.Interrupted());
        if (Options.Done)
            Options.Done(Report.Configurations.back());
    }
    Report.EndAtOnce = Steps.EndAtOnce();
    return Report;
}

bool CheckPassed(const TCheckReport& Report)
{
    for (const TConfigurationReport& Configuration : Report.Configurations)
        if (!Configuration.Verdict.Worked)
            return false;
    return !Report.Interrupted && !Report.Configurations.empty();
}

} // namespace tandemo
