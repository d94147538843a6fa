// SPDX-License-Identifier: MIT

// The check's report as one JSON document: the same figures and verdicts as
// the text, for a program to read.

#include "cli/CheckReport.h"

#include <utility>

#include "cli/ChatterReport.h"
#include "cli/ListReport.h"
#include "run/Verdict.h"
#include "text/JsonWriter.h"

namespace tandemo {

namespace {

const char* const FlagKeys[StatusFlagKinds] = {
    "input_underflow", "input_overflow", "output_underflow", "output_overflow", "priming_output"};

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

// The error of a configuration that did not run: the failing call's code,
// or the format check's own for a refusal, with the library's text, the
// stage ("busy" when a stuck call kept it from being tried, "server_gone"
// when its server had gone) and the host's own text; null for one that ran.
void ErrorMember(TJsonWriter& Json, const TConfigurationReport& Configuration)
{
    const TRunOutcome& Outcome = Configuration.Outcome;
    const std::vector<std::string>& Codes = Configuration.Verdict.FaultCodes;
    const bool Gone = !Codes.empty() && Codes.front() == "server_gone";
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
    Json.String(Outcome.Result == TRunResult::NotRun ? (Gone ? "server_gone" : "busy")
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

void Indexed(TJsonWriter& Json, int Index, const std::string& Name)
{
    Json.BeginObject();
    Json.Key("index");
    Json.Integer(Index);
    Json.Key("name");
    Json.String(Name);
    Json.EndObject();
}

void LatencyMembers(TJsonWriter& Json, const TStreamFigures& Figures)
{
    Json.Key("latency_frames");
    if (!Figures.InputLatency) {
        Json.Null();
        Json.Key("latency_ms");
        Json.Null();
        return;
    }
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
}

// One entry per input channel in both: the peak, null where none was
// measured or the channel held digital silence (minus infinity); and
// whether the channel stayed below the silence floor, null where nothing
// was measured, so that silence and no figure are told apart.
void PeakMembers(TJsonWriter& Json, const TStreamFigures& Figures)
{
    Json.Key("input_peak_dbfs");
    Json.BeginArray();
    for (const std::optional<double>& Peak : Figures.InputPeakDb)
        Json.Optional(Peak);
    Json.EndArray();
    Json.Key("input_silence");
    Json.BeginArray();
    for (const std::optional<double>& Peak : Figures.InputPeakDb)
        Json.Optional(Peak ? std::optional<bool>(*Peak < SilenceFloorDb) : std::nullopt);
    Json.EndArray();
}

// The spread of the callback intervals, or null when fewer than two
// callbacks came after the start-up; and the library's CPU load, 0..1, or
// null where the host reported none.
void TimingMembers(TJsonWriter& Json, const TStreamFigures& Figures)
{
    Json.Key("callback_interval");
    if (const std::optional<TIntervalSpread>& Spread = Figures.CallbackInterval) {
        const std::pair<const char*, double> Members[] = {
            {"p50_ms", Spread->P50Ms},           {"p99_ms", Spread->P99Ms},
            {"max_ms", Spread->MaxMs},           {"p50_periods", Spread->P50Periods},
            {"p99_periods", Spread->P99Periods}, {"max_periods", Spread->MaxPeriods}};
        Json.BeginObject();
        for (const auto& [Key, Value] : Members) {
            Json.Key(Key);
            Json.Number(Value);
        }
        Json.Key("count");
        Json.Integer(std::int64_t(Spread->Count));
        Json.EndObject();
    } else {
        Json.Null();
    }
    Json.Key("cpu_load");
    Json.Optional(Figures.CpuLoad);
}

void VerdictMembers(TJsonWriter& Json, const TVerdict& Verdict)
{
    Json.Key("worked");
    Json.Bool(Verdict.Worked);
    // The sentences, as the text gives them, and beside them a stable code
    // for each, in the same order, for programs to match.
    Json.Key("faults");
    Strings(Json, Verdict.Faults);
    Json.Key("fault_codes");
    Strings(Json, Verdict.FaultCodes);
    Json.Key("notes");
    Strings(Json, Verdict.Notes);
}

void SetupMembers(TJsonWriter& Json, const TConfigurationReport& Configuration)
{
    const TDuplexSetup& Setup = Configuration.Setup;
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
}

void ConfigurationJson(TJsonWriter& Json, const TConfigurationReport& Configuration, bool Loopback)
{
    const TRunOutcome& Outcome = Configuration.Outcome;
    const TStreamFigures& Figures = Outcome.Figures;
    Json.BeginObject();
    SetupMembers(Json, Configuration);
    Json.Key("result");
    Json.String(ResultKey(Outcome.Result));
    Json.Key("error");
    ErrorMember(Json, Configuration);
    LatencyMembers(Json, Figures);
    Json.Key("callbacks");
    Json.Integer(std::int64_t(Figures.Callbacks));
    Json.Key("frames");
    Json.Integer(std::int64_t(Figures.Frames));
    Json.Key("status_flags");
    StatusFlags(Json, Figures.Flags);
    Json.Key("status_flags_after_startup");
    StatusFlags(Json, Figures.LateFlags);
    PeakMembers(Json, Figures);
    Json.Key("longest_gap_s");
    Json.Number(Figures.LongestGap);
    TimingMembers(Json, Figures);
    Json.Key("stream_clock_advanced");
    Json.Bool(Figures.ClockAdvanced);
    Json.Key("interrupted");
    Json.Bool(Configuration.Interrupted);
    VerdictMembers(Json, Configuration.Verdict);
    if (Loopback) {
        Json.Key("loopback");
        if (Outcome.Loop)
            WriteLoopResultJson(Json, *Outcome.Loop);
        else
            Json.Null();
    }
    Json.EndObject();
}

} // namespace

void WriteCheckJson(const TCheckReport& Report, std::ostream& Out)
{
    const TAudioSystem& System = Report.System;
    const TDeviceChoice& Devices = Report.Devices;
    TJsonWriter Json(Out);
    Json.BeginObject();
    WriteVersionMembers(Json, System);
    Json.Key("host_api");
    Indexed(Json, Devices.HostApi, HostApiName(System, Devices.HostApi));
    Json.Key("input");
    Indexed(Json, Devices.Input, DeviceName(System, Devices.Input));
    Json.Key("output");
    Indexed(Json, Devices.Output, DeviceName(System, Devices.Output));
    Json.Key("seconds");
    Json.Number(Report.Seconds);
    Json.Key("configurations");
    Json.BeginArray();
    for (const TConfigurationReport& Configuration : Report.Configurations)
        ConfigurationJson(Json, Configuration, Report.Loopback);
    Json.EndArray();
    WriteChatterJson(!CheckPassed(Report), HostApiName(Report.System, Report.Devices.HostApi),
                     Json);
    Json.Key("interrupted");
    Json.Bool(Report.Interrupted);
    Json.Key("passed");
    Json.Bool(CheckPassed(Report));
    Json.Key("verdict");
    Json.String(Verdict(Report));
    Json.EndObject();
}

} // namespace tandemo
