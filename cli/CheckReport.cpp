// SPDX-License-Identifier: MIT

#include "cli/CheckReport.h"

#include <cmath>

#include "Tandemomain/TestPlan.h"
#include "text/Number.h"

namespace tandemo {

std::optional<long long> LatencyFrames(const std::optional<double>& Seconds, double SampleRate)
{
    if (!Seconds)
        return std::nullopt;
    return std::llround(*Seconds * SampleRate);
}

std::string HostApiName(const TAudioSystem& System, int Index)
{
    for (const THostApiFacts& HostApi : System.HostApis)
        if (HostApi.Index == Index)
            return HostApi.Name;
    return {};
}

std::string DeviceName(const TAudioSystem& System, int Index)
{
    for (const TDeviceFacts& Facts : System.Devices)
        if (Facts.Index == Index)
            return Facts.Name;
    return {};
}

std::string Named(int Index, const std::string& Name)
{
    return std::to_string(Index) + (Name.empty() ? "" : " (" + Name + ")");
}

std::string Verdict(const TCheckReport& Report)
{
    if (Report.Interrupted)
        return "Check interrupted: " + std::to_string(Report.Configurations.size()) + " of " +
               std::to_string(TestConfigurations.size()) +
               " configurations ran before the check was asked to stop.";
    if (CheckPassed(Report)) {
        const TAudioSystem& System = Report.System;
        const TDeviceChoice& Devices = Report.Devices;
        std::string Text =
            "Check passed: all four configurations worked on input device " +
            Named(Devices.Input, DeviceName(System, Devices.Input)) + " and output device " +
            Named(Devices.Output, DeviceName(System, Devices.Output)) + " of host API " +
            Named(Devices.HostApi, HostApiName(System, Devices.HostApi));
        const std::optional<TLoopResult>& Loop = Report.Configurations.front().Outcome.Loop;
        if (Report.Loopback && Loop && Loop->DelayFrames())
            Text += std::string(", and the signal came back on both channels") +
                    (Loop->Exact() ? " bit for bit" : "") + " (delay " +
                    Frames(*Loop->DelayFrames()) + " in configuration 0)";
        return Text + ".";
    }
    std::vector<std::string> Why;
    for (const TConfigurationReport& Configuration : Report.Configurations)
        if (!Configuration.Verdict.Worked)
            Why.push_back("configuration " + std::to_string(Configuration.Number) + ": " +
                          Joined(Configuration.Verdict.Faults, "; "));
    return "Check failed: " + Joined(Why, "; ") + ".";
}

} // namespace tandemo
