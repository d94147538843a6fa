// SPDX-License-Identifier: MIT

#include "run/CheckRun.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Tandemomain/TestLog.h"
#include "Tandemomain/TestPlan.h"

namespace tandemo {

TCheckReport RunCheck(const TAudioSystem& System, const TCheckOptions& Options)
{
    TCheckReport Report;
    Report.System = System;
    Report.Devices = Options.Devices;
    Report.Seconds = Options.Seconds;
    Report.Loopback = Options.Loopback;
    Report.Exact = Options.Exact;

    TRunHooks Hooks;
    Hooks.Hold = [&Options] {
        using namespace std::chrono;
        const auto End = steady_clock::now() +
                         duration_cast<steady_clock::duration>(duration<double>(Options.Seconds));
        // In short steps, so that a request to stop ends the hold soon.
        while (!(Options.Interrupted && Options.Interrupted()) && steady_clock::now() < End)
            std::this_thread::sleep_for(
                std::min<steady_clock::duration>(milliseconds(20), End - steady_clock::now()));
    };
    TJudging Judging;
    Judging.Loopback = Options.Loopback;
    Judging.Exact = Options.Exact;
    Judging.SeparateDevices = Options.Devices.Input != Options.Devices.Output;

    std::uint32_t Number = 0;
    for (const TDuplexSetup& Setup : TestConfigurations) {
        if (Options.Interrupted && Options.Interrupted()) {
            Report.Interrupted = true;
            break;
        }
        TConfigurationReport Configuration;
        Configuration.Number = int(Number);
        Configuration.Setup = Setup;
        Configuration.Lines = {TestLog::ConfigurationLine(Number)};
        ++Number;

        TRunRequest Request;
        Request.Setup = Setup;
        Request.InputDevice = Options.Devices.Input;
        Request.OutputDevice = Options.Devices.Output;
        Request.SampleRate = TestSampleRate;
        Request.InputFormat = TestSampleFormat;
        Request.OutputFormat = TestSampleFormat;
        if (Options.Loopback) {
            Request.Loop = Options.Exact ? TLoopSignal::Patterns : TLoopSignal::Noise;
            Request.LoopSeconds = Options.Seconds;
        }
        Configuration.Outcome = RunConfiguration(Request, Hooks);
        const TRunOutcome& Outcome = Configuration.Outcome;

        if (Outcome.Result == TRunResult::NotRun) {
            Configuration.Lines.push_back(TestLog::LibraryBusyLine);
        } else {
            const TLines Parameters = TestLog::ParameterLines(Setup);
            Configuration.Lines.insert(Configuration.Lines.end(), Parameters.begin(),
                                       Parameters.end());
            if (Outcome.Result == TRunResult::Unsupported)
                Configuration.Lines.push_back(TestLog::FormatRefusedLine);
            if (Outcome.Result == TRunResult::Error) {
                const TLines Block = TestLog::ErrorLines(Outcome.Code, Outcome.HostErrorText);
                Configuration.Lines.insert(Configuration.Lines.end(), Block.begin(), Block.end());
            }
        }
        Configuration.Verdict = Judge(Outcome, Judging);
        Configuration.Interrupted = Options.Interrupted && Options.Interrupted();
        Report.Interrupted = Report.Interrupted || Configuration.Interrupted;
        Report.Configurations.push_back(std::move(Configuration));
        if (Options.Done)
            Options.Done(Report.Configurations.back());
    }
    Report.EndAtOnce = StreamLeftOpen() || AudioLibrary().Busy();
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
