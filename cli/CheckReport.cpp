// SPDX-License-Identifier: MIT

#include "cli/CheckReport.h"
#include "cli/ChatterReport.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "text/JsonWriter.h"
#include "text/Number.h"
#include "cli/ListReport.h"
#include "run/RunText.h"
#include "Tandemomain/TestLog.h"
#include "Tandemomain/TestPlan.h"
#include "run/Verdict.h"

namespace tandemo {

namespace {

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

std::string DbText(const std::optional<double>& Db)
{
    if (!Db)
        return "-";
    if (*Db < SilenceFloorDb)
        return "silence";
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.1f dBFS", *Db);
    return Text;
}

std::string ResultText(const TRunOutcome& Outcome)
{
    switch (Outcome.Result) {
    case TRunResult::Ran:
        return "ran";
    case TRunResult::Unsupported:
        return "format not supported";
    case TRunResult::NotRun:
        return "not run";
    case TRunResult::Error:
        break;
    }
    return "error " + std::to_string(Outcome.Code) + " (" + Outcome.ErrorText + ") at " +
           StageName(Outcome.Stage);
}

const char* ResultKey(TRunResult Result)
{
    switch (Result) {
    case TRunResult::Ran:
        return "ran";
    case TRunResult::Unsupported:
        return "unsupported";
    case TRunResult::NotRun:
        return "not_run";
    case TRunResult::Error:
        break;
    }
    return "error";
}

std::string Joined(const std::vector<std::string>& Parts)
{
    std::string Text;
    for (const std::string& Part : Parts)
        Text += (Text.empty() ? "" : "; ") + Part;
    return Text;
}

TLines MeasuredLines(const TConfigurationReport& Configuration)
{
    const TRunOutcome& Outcome = Configuration.Outcome;
    const TStreamFigures& Figures = Outcome.Figures;
    TLines Lines{"  result: " + ResultText(Outcome)};
    if (Configuration.Interrupted)
        Lines.push_back("  interrupted: the check was stopped after " +
                        Fixed(Figures.HeldSeconds, 2) + " s of running");
    if (!Outcome.HostErrorText.empty())
        Lines.push_back("  host error: " + Outcome.HostErrorText);
    if (Outcome.Result == TRunResult::Unsupported || Outcome.Result == TRunResult::NotRun) {
        Lines.push_back("  verdict: failed: " + Joined(Configuration.Verdict.Faults));
        return Lines;
    }
    if (Figures.InputLatency)
        Lines.push_back("  latency: input " +
                        LatencyText(Figures.InputLatency, Figures.SampleRate) + ", output " +
                        LatencyText(Figures.OutputLatency, Figures.SampleRate));
    Lines.push_back("  callbacks: " + std::to_string(Figures.Callbacks) + ", frames " +
                    std::to_string(Figures.Frames));
    std::string Flags = "  status flags: ";
    std::string Late = "  after start-up: ";
    for (int Kind = 0; Kind < StatusFlagKinds; ++Kind) {
        Flags += std::string(Kind > 0 ? ", " : "") + StatusFlagName(Kind) + " " +
                 std::to_string(Figures.Flags[Kind]);
        Late += std::string(Kind > 0 ? ", " : "") + StatusFlagName(Kind) + " " +
                std::to_string(Figures.LateFlags[Kind]);
    }
    Lines.push_back(Flags);
    Lines.push_back(Late);
    std::string Peaks = "  input peak: ";
    for (int Channel = 0; Channel < MeasuredChannels; ++Channel)
        Peaks += std::string(Channel > 0 ? ", " : "") + DbText(Figures.InputPeakDb[Channel]);
    Lines.push_back(Peaks);
    char Gap[64];
    std::snprintf(Gap, sizeof Gap, "  longest gap between callbacks: %.3f s", Figures.LongestGap);
    Lines.push_back(Gap);
    Lines.push_back(std::string("  stream clock: ") +
                    (Figures.ClockAdvanced ? "advanced" : "did not advance"));
    if (Outcome.Loop) {
        // The loop's own report comes as lines, each ending in a new line.
        const std::string Loop = LoopResultText(*Outcome.Loop);
        for (std::size_t Start = 0, End; (End = Loop.find('\n', Start)) != std::string::npos;
             Start = End + 1)
            Lines.push_back(Loop.substr(Start, End - Start));
    }
    const TVerdict& Verdict = Configuration.Verdict;
    Lines.push_back(Verdict.Worked ? "  verdict: worked"
                                   : "  verdict: failed: " + Joined(Verdict.Faults));
    for (const std::string& Note : Verdict.Notes)
        Lines.push_back("  note: " + Note);
    return Lines;
}

// The error of a configuration that did not run: the failing call's code,
// or the format check's own for a refusal, with the library's text, the
// stage ("busy" when it was not tried) and the host's own text; null for one
// that ran.
void ErrorMember(TJsonWriter& Json, const TRunOutcome& Outcome)
{
    if (Outcome.Result == TRunResult::Ran) {
        Json.Null();
        return;
    }
    const bool Refused = Outcome.Result == TRunResult::Unsupported;
    Json.BeginObject();
    Json.Key("code");
    Json.Integer(Refused ? Outcome.FormatCode : Outcome.Code);
    Json.Key("text");
    Json.String(Outcome.ErrorText);
    Json.Key("stage");
    Json.String(Outcome.Result == TRunResult::NotRun ? "busy"
                : Refused                            ? "format"
                                                     : StageName(Outcome.Stage));
    Json.Key("host_error");
    if (Outcome.HostErrorText.empty())
        Json.Null();
    else
        Json.String(Outcome.HostErrorText);
    Json.EndObject();
}

void StatusFlags(TJsonWriter& Json, const std::uint64_t (&Counts)[StatusFlagKinds])
{
    Json.BeginObject();
    for (int Kind = 0; Kind < StatusFlagKinds; ++Kind) {
        Json.Key(FlagKeys[Kind]);
        Json.Integer(std::int64_t(Counts[Kind]));
    }
    Json.EndObject();
}

void Strings(TJsonWriter& Json, const std::vector<std::string>& List)
{
    Json.BeginArray();
    for (const std::string& Item : List)
        Json.String(Item);
    Json.EndArray();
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

std::string Verdict(const TCheckReport& Report)
{
    if (Report.Interrupted)
        return "Check interrupted: " + std::to_string(Report.Configurations.size()) + " of " +
               std::to_string(TestConfigurations.size()) +
               " configurations ran before the check was asked to stop.";
    if (CheckPassed(Report)) {
        std::string Text = "Check passed: all four configurations worked on input device " +
                           std::to_string(Report.Devices.Input) + " and output device " +
                           std::to_string(Report.Devices.Output);
        const std::optional<TLoopResult>& Loop = Report.Configurations.front().Outcome.Loop;
        if (Report.Loopback && Loop && Loop->DelayFrames())
            Text += std::string(", and the signal came back on both channels") +
                    (Loop->Exact() ? " bit for bit" : "") + " (delay " +
                    std::to_string(*Loop->DelayFrames()) + " frames in configuration 0)";
        return Text + ".";
    }
    std::string Why;
    for (const TConfigurationReport& Configuration : Report.Configurations)
        if (!Configuration.Verdict.Worked)
            Why += std::string(Why.empty() ? "" : "; ") + "configuration " +
                   std::to_string(Configuration.Number) + ": " +
                   Joined(Configuration.Verdict.Faults);
    return "Check failed: " + Why + ".";
}

void WriteCheckTextHead(const TAudioSystem& System, const TDeviceChoice& Devices, std::ostream& Out)
{
    TLines Lines = TestLog::VersionLines(System.VersionText.c_str(), System.Version);
    for (const TLines& Part :
         {TestLog::SelectionLines(Devices.HostApi, Devices.Input, Devices.Output),
          TestLog::HeaderLines(Devices.Input, Devices.Output)})
        Lines.insert(Lines.end(), Part.begin(), Part.end());
    for (const std::string& Line : Lines)
        Out << Line << '\n';
}

void WriteConfigurationText(const TConfigurationReport& Configuration, std::ostream& Out)
{
    TLines Lines = Configuration.Lines;
    const TLines Measured = MeasuredLines(Configuration);
    Lines.insert(Lines.end(), Measured.begin(), Measured.end());
    Lines.push_back(TestLog::RuleLine);
    for (const std::string& Line : Lines)
        Out << Line << '\n';
}

void WriteCheckTextTail(const TCheckReport& Report, std::ostream& Out)
{
    if (CheckPassed(Report))
        Out << '\n' << TestLog::CompletionLine << '\n';
    Out << '\n' << Verdict(Report) << '\n';
}

void WriteCheckText(const TCheckReport& Report, std::ostream& Out)
{
    WriteCheckTextHead(Report.System, Report.Devices, Out);
    for (const TConfigurationReport& Configuration : Report.Configurations)
        WriteConfigurationText(Configuration, Out);
    WriteCheckTextTail(Report, Out);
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
        const TRunOutcome& Outcome = Configuration.Outcome;
        const TStreamFigures& Figures = Outcome.Figures;
        Json.Key("result");
        Json.String(ResultKey(Outcome.Result));
        Json.Key("error");
        ErrorMember(Json, Outcome);
        Json.Key("latency_frames");
        if (Figures.InputLatency) {
            Json.BeginObject();
            Json.Key("input");
            Json.Optional(LatencyFrames(Figures.InputLatency, Figures.SampleRate));
            Json.Key("output");
            Json.Optional(LatencyFrames(Figures.OutputLatency, Figures.SampleRate));
            Json.EndObject();
            Json.Key("latency_ms");
            Json.BeginObject();
            Json.Key("input");
            Json.Number(*Figures.InputLatency * 1000.0);
            Json.Key("output");
            Json.Number(*Figures.OutputLatency * 1000.0);
            Json.EndObject();
        } else {
            Json.Null();
            Json.Key("latency_ms");
            Json.Null();
        }
        Json.Key("callbacks");
        Json.Integer(std::int64_t(Figures.Callbacks));
        Json.Key("frames");
        Json.Integer(std::int64_t(Figures.Frames));
        Json.Key("status_flags");
        StatusFlags(Json, Figures.Flags);
        Json.Key("status_flags_after_startup");
        StatusFlags(Json, Figures.LateFlags);
        Json.Key("input_peak_dbfs");
        Json.BeginArray();
        for (const std::optional<double>& Peak : Figures.InputPeakDb)
            if (Peak) {
                // Digital silence, minus infinity, goes out as null.
                Json.Number(*Peak);
            }
        Json.EndArray();
        Json.Key("longest_gap_s");
        Json.Number(Figures.LongestGap);
        Json.Key("stream_clock_advanced");
        Json.Bool(Figures.ClockAdvanced);
        Json.Key("interrupted");
        Json.Bool(Configuration.Interrupted);
        Json.Key("worked");
        Json.Bool(Configuration.Verdict.Worked);
        Json.Key("faults");
        Strings(Json, Configuration.Verdict.Faults);
        Json.Key("notes");
        Strings(Json, Configuration.Verdict.Notes);
        if (Report.Loopback) {
            Json.Key("loopback");
            if (Outcome.Loop)
                Json.Raw(LoopResultJson(*Outcome.Loop));
            else
                Json.Null();
        }
        Json.EndObject();
    }
    Json.EndArray();
    WriteChatterJson(!CheckPassed(Report),
                     System.HostApis.at(std::size_t(Report.Devices.HostApi)).Name, Json);
    Json.Key("interrupted");
    Json.Bool(Report.Interrupted);
    Json.Key("passed");
    Json.Bool(CheckPassed(Report));
    Json.Key("verdict");
    Json.String(Verdict(Report));
    Json.EndObject();
}

} // namespace tandemo
