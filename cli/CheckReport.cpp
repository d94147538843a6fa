// SPDX-License-Identifier: MIT

#include "CheckReport.h"
#include "ChatterReport.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "JsonWriter.h"
#include "ListReport.h"
#include "TestLog.h"

namespace tandemo {

namespace {

const char* const FlagNames[StatusFlagKinds] = {
    "input underflow", "input overflow", "output underflow", "output overflow", "priming output"};
const char* const FlagKeys[StatusFlagKinds] = {
    "input_underflow", "input_overflow", "output_underflow", "output_overflow", "priming_output"};

std::optional<long long> LatencyFrames(const std::optional<double>& Seconds, double SampleRate)
{
    if (!Seconds)
        return std::nullopt;
    return std::llround(*Seconds * SampleRate);
}

std::string LatencyText(const std::optional<double>& Seconds, double SampleRate)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "%lld frames (%.2f ms)", *LatencyFrames(Seconds, SampleRate),
                  *Seconds * 1000.0);
    return Text;
}

std::string ResultText(const TConfigurationReport& Configuration)
{
    switch (Configuration.Result) {
    case TRunResult::Ran:
        return "ran";
    case TRunResult::Unsupported:
        return "format not supported";
    case TRunResult::Error:
        break;
    }
    return "error " + std::to_string(Configuration.Code) + " (" + Configuration.ErrorText +
           ") at " + Configuration.Stage;
}

const char* ResultKey(TRunResult Result)
{
    return Result == TRunResult::Ran           ? "ran"
           : Result == TRunResult::Unsupported ? "unsupported"
                                               : "error";
}

TLines MeasuredLines(const TConfigurationReport& Configuration)
{
    TLines Lines{"  result: " + ResultText(Configuration)};
    if (Configuration.Result == TRunResult::Unsupported)
        return Lines;
    if (Configuration.InputLatency)
        Lines.push_back("  latency: input " +
                        LatencyText(Configuration.InputLatency, Configuration.SampleRate) +
                        ", output " +
                        LatencyText(Configuration.OutputLatency, Configuration.SampleRate));
    Lines.push_back("  callbacks: " + std::to_string(Configuration.Callbacks) + ", frames " +
                    std::to_string(Configuration.Frames));
    std::string Flags = "  status flags: ";
    for (int Kind = 0; Kind < StatusFlagKinds; ++Kind)
        Flags += std::string(Kind > 0 ? ", " : "") + FlagNames[Kind] + " " +
                 std::to_string(Configuration.Flags[Kind]);
    Lines.push_back(Flags);
    Lines.push_back(std::string("  stream clock: ") +
                    (Configuration.ClockAdvanced ? "advanced" : "did not advance"));
    if (Configuration.Loop) {
        // The loop's own report comes as lines, each ending in a new line.
        const std::string Loop = LoopResultText(*Configuration.Loop);
        for (std::size_t Start = 0, End; (End = Loop.find('\n', Start)) != std::string::npos;
             Start = End + 1)
            Lines.push_back(Loop.substr(Start, End - Start));
    }
    return Lines;
}

void Device(TJsonWriter& Json, const TAudioSystem& System, int Index)
{
    Json.BeginObject();
    Json.Key("index");
    Json.Integer(Index);
    Json.Key("name");
    std::string Name;
    for (const TDeviceFacts& Facts : System.Devices)
        if (Facts.Index == Index)
            Name = Facts.Name;
    Json.String(Name);
    Json.EndObject();
}

} // namespace

namespace {

// Why a configuration did not pass, or nothing when it did.
std::optional<std::string> Problem(const TCheckReport& Report,
                                   const TConfigurationReport& Configuration)
{
    if (Configuration.Result != TRunResult::Ran)
        return ResultText(Configuration);
    if (!Report.Loopback)
        return std::nullopt;
    if (!Configuration.Loop)
        return "nothing was recorded";
    const TLoopResult& Loop = *Configuration.Loop;
    if (Loop.NothingCameBack())
        return std::string("nothing came back");
    if (Loop.ChannelsSwapped())
        return std::string("the channels came back swapped");
    if (Loop.ChannelMissing())
        return std::string("an output channel did not come back");
    if (!Loop.Passed() || !Loop.DelayFrames())
        return std::string("the signal did not come back on its own channels");
    if (Loop.Exact() == false)
        return "not bit for bit: " + std::to_string(Loop.ChangedFrames) + " frames changed";
    return std::nullopt;
}

} // namespace

bool CheckPassed(const TCheckReport& Report)
{
    for (const TConfigurationReport& Configuration : Report.Configurations)
        if (Problem(Report, Configuration))
            return false;
    return !Report.Configurations.empty();
}

std::string Verdict(const TCheckReport& Report)
{
    if (CheckPassed(Report)) {
        std::string Text = "Check passed: all four configurations ran on input device " +
                           std::to_string(Report.Devices.Input) + " and output device " +
                           std::to_string(Report.Devices.Output);
        if (Report.Loopback) {
            const TLoopResult& Loop = *Report.Configurations.front().Loop;
            Text += std::string(", and the signal came back on both channels") +
                    (Loop.Exact() ? " bit for bit" : "") + " (delay " +
                    std::to_string(*Loop.DelayFrames()) + " frames in configuration 0)";
        }
        return Text + ".";
    }
    std::string Why;
    for (const TConfigurationReport& Configuration : Report.Configurations)
        if (const std::optional<std::string> Reason = Problem(Report, Configuration))
            Why += std::string(Why.empty() ? "" : "; ") + "configuration " +
                   std::to_string(Configuration.Number) + ": " + *Reason;
    return "Check failed: " + Why + ".";
}

void WriteCheckText(const TCheckReport& Report, std::ostream& Out)
{
    const TAudioSystem& System = Report.System;
    const TDeviceChoice& Devices = Report.Devices;
    TLines Lines = TestLog::VersionLines(System.VersionText.c_str(), System.Version);
    for (const TLines& Part :
         {TestLog::SelectionLines(Devices.HostApi, Devices.Input, Devices.Output),
          TestLog::HeaderLines(Devices.Input, Devices.Output)})
        Lines.insert(Lines.end(), Part.begin(), Part.end());
    for (const TConfigurationReport& Configuration : Report.Configurations) {
        Lines.insert(Lines.end(), Configuration.Lines.begin(), Configuration.Lines.end());
        const TLines Measured = MeasuredLines(Configuration);
        Lines.insert(Lines.end(), Measured.begin(), Measured.end());
        Lines.push_back(TestLog::RuleLine);
    }
    if (CheckPassed(Report)) {
        Lines.push_back("");
        Lines.push_back(TestLog::CompletionLine);
    }
    Lines.push_back("");
    Lines.push_back(Verdict(Report));
    for (const std::string& Line : Lines)
        Out << Line << '\n';
}

void WriteCheckJson(const TCheckReport& Report, std::ostream& Out)
{
    const TAudioSystem& System = Report.System;
    TJsonWriter Json(Out);
    Json.BeginObject();
    WriteVersionMembers(Json, System);
    Json.Key("host_api");
    Json.BeginObject();
    Json.Key("index");
    Json.Integer(Report.Devices.HostApi);
    Json.Key("name");
    Json.String(System.HostApis.at(std::size_t(Report.Devices.HostApi)).Name);
    Json.EndObject();
    Json.Key("input");
    Device(Json, System, Report.Devices.Input);
    Json.Key("output");
    Device(Json, System, Report.Devices.Output);
    Json.Key("seconds");
    Json.Number(Report.Seconds);

    Json.Key("configurations");
    Json.BeginArray();
    for (const TConfigurationReport& Configuration : Report.Configurations) {
        const TDuplexSetup& Setup = Configuration.Setup;
        Json.BeginObject();
        Json.Key("number");
        Json.Integer(Configuration.Number);
        Json.Key("input_interleaved");
        Json.Bool(!Setup.InputNonInterleaved);
        Json.Key("output_interleaved");
        Json.Bool(!Setup.OutputNonInterleaved);
        Json.Key("input_channels");
        Json.Integer(Setup.InputChannels);
        Json.Key("output_channels");
        Json.Integer(Setup.OutputChannels);
        Json.Key("frames_per_buffer");
        Json.Integer(Setup.FramesPerCallback);
        Json.Key("result");
        Json.String(ResultKey(Configuration.Result));
        Json.Key("error");
        if (Configuration.Result == TRunResult::Error) {
            Json.BeginObject();
            Json.Key("code");
            Json.Integer(Configuration.Code);
            Json.Key("text");
            Json.String(Configuration.ErrorText);
            Json.Key("stage");
            Json.String(Configuration.Stage);
            Json.EndObject();
        } else {
            Json.Null();
        }
        Json.Key("latency_frames");
        if (Configuration.InputLatency) {
            Json.BeginObject();
            Json.Key("input");
            Json.Optional(LatencyFrames(Configuration.InputLatency, Configuration.SampleRate));
            Json.Key("output");
            Json.Optional(LatencyFrames(Configuration.OutputLatency, Configuration.SampleRate));
            Json.EndObject();
            Json.Key("latency_ms");
            Json.BeginObject();
            Json.Key("input");
            Json.Number(*Configuration.InputLatency * 1000.0);
            Json.Key("output");
            Json.Number(*Configuration.OutputLatency * 1000.0);
            Json.EndObject();
        } else {
            Json.Null();
            Json.Key("latency_ms");
            Json.Null();
        }
        Json.Key("callbacks");
        Json.Integer(std::int64_t(Configuration.Callbacks));
        Json.Key("frames");
        Json.Integer(std::int64_t(Configuration.Frames));
        Json.Key("status_flags");
        Json.BeginObject();
        for (int Kind = 0; Kind < StatusFlagKinds; ++Kind) {
            Json.Key(FlagKeys[Kind]);
            Json.Integer(std::int64_t(Configuration.Flags[Kind]));
        }
        Json.EndObject();
        Json.Key("stream_clock_advanced");
        Json.Bool(Configuration.ClockAdvanced);
        if (Report.Loopback) {
            Json.Key("loopback");
            if (Configuration.Loop)
                Json.Raw(LoopResultJson(*Configuration.Loop));
            else
                Json.Null();
        }
        Json.EndObject();
    }
    Json.EndArray();
    WriteChatterJson(!CheckPassed(Report), Json);
    Json.Key("passed");
    Json.Bool(CheckPassed(Report));
    Json.Key("verdict");
    Json.String(Verdict(Report));
    Json.EndObject();
}

} // namespace tandemo
