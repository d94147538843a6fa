// SPDX-License-Identifier: MIT

// The check's report as one JSON document: the same figures and verdicts as
// the text, for a program to read.

#include "cli/CheckReport.h"

#include <algorithm>
#include <span>
#include <utility>

#include "cli/ChatterReport.h"
#include "cli/ListReport.h"
#include "cli/ReportJson.h"
#include "run/Verdict.h"
#include "text/JsonWriter.h"

namespace tandemo {

namespace {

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
    for (const auto& [Key, Seconds] :
         {std::pair{"input", Figures.InputLatency}, std::pair{"output", Figures.OutputLatency}}) {
        Json.Key(Key);
        const std::optional<double> Latency = ReportedLatency(Seconds);
        Json.Optional(Latency ? std::optional(*Latency * 1000.0) : std::nullopt);
    }
    Json.EndObject();
}

// The suggested latency: its kind, and per side the seconds asked, null
// until the stream's sides were made.
void SuggestedLatencyMember(TJsonWriter& Json, const TConfigurationReport& Configuration)
{
    Json.Key("suggested_latency");
    Json.BeginObject();
    Json.Key("kind");
    Json.String(LatencyKindKey(Configuration.Latency.Kind));
    Json.Key("input_s");
    Json.Optional(Configuration.Outcome.SuggestedInputLatency);
    Json.Key("output_s");
    Json.Optional(Configuration.Outcome.SuggestedOutputLatency);
    Json.EndObject();
}

const char* ExtraOutputKey(TExtraOutput Carries)
{
    switch (Carries) {
    case TExtraOutput::LoopSignal:
        return "loop_signal";
    case TExtraOutput::Silence:
        return "silence";
    case TExtraOutput::LastInput:
        break;
    }
    return "input_copy";
}

// Each output channel beyond the inputs, counted from 1, with what it
// carries and, for a copy, the input channel it copies; empty when the
// configuration has no more outputs than inputs.
void ExtraOutputsMember(TJsonWriter& Json, const TConfigurationReport& Configuration, bool Loopback)
{
    const TDuplexSetup& Setup = Configuration.Setup;
    Json.Key("extra_outputs");
    Json.BeginArray();
    for (const TExtraOutputs& Outputs : ExtraOutputsOf(Setup, Loopback))
        for (int Channel = Outputs.First; Channel <= Outputs.Last; ++Channel) {
            Json.BeginObject();
            Json.Key("channel");
            Json.Integer(Channel);
            Json.Key("carries");
            Json.String(ExtraOutputKey(Outputs.Carries));
            Json.Key("input");
            if (Outputs.Carries == TExtraOutput::LastInput)
                Json.Integer(Setup.InputChannels);
            else
                Json.Null();
            Json.EndObject();
        }
    Json.EndArray();
}

// One entry per input channel of the stream in both: the peak, null where
// none was measured or the channel held digital silence (minus infinity);
// and whether the channel stayed below the silence floor, null where
// nothing was measured, so that silence and no figure are told apart.
void PeakMembers(TJsonWriter& Json, const TStreamFigures& Figures, std::int32_t Channels)
{
    const std::int32_t Measured = Channels < MeasuredChannels ? Channels : MeasuredChannels;
    const std::span<const std::optional<double>> Peaks(Figures.InputPeakDb,
                                                       std::size_t(Measured > 0 ? Measured : 0));
    Json.Key("input_peak_dbfs");
    Json.BeginArray();
    for (const std::optional<double>& Peak : Peaks)
        Json.Optional(Peak);
    Json.EndArray();
    Json.Key("input_silence");
    Json.BeginArray();
    for (const std::optional<double>& Peak : Peaks)
        Json.Optional(Peak ? std::optional<bool>(*Peak < SilenceFloorDb) : std::nullopt);
    Json.EndArray();
}

// The spread of the callback intervals, or null when fewer than two
// callbacks came after the start-up; and the library's CPU load, 0..1, or
// null where the host reported none.
void TimingMembers(TJsonWriter& Json, const TStreamFigures& Figures)
{
    IntervalSpreadMember(Json, Figures.CallbackInterval);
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
    StringsJson(Json, Verdict.Faults);
    Json.Key("fault_codes");
    StringsJson(Json, Verdict.FaultCodes);
    Json.Key("notes");
    StringsJson(Json, Verdict.Notes);
}

// Which part of a refused configuration the library refused, what the
// devices offer in its place and the option that asks for it; null where
// there was no refusal to look into.
void RefusedMember(TJsonWriter& Json, const std::optional<TRefusal>& Refusal)
{
    Json.Key("refused");
    if (!Refusal) {
        Json.Null();
        return;
    }
    Json.BeginObject();
    Json.Key("part");
    Json.String(RefusedPartName(Refusal->Part));
    Json.Key("parts");
    Json.BeginArray();
    for (const TRefusedPart Part : Refusal->Parts)
        Json.String(RefusedPartName(Part));
    Json.EndArray();
    Json.Key("offered");
    Json.BeginObject();
    const auto Refused = [&Refusal](TRefusedPart Part) {
        return std::find(Refusal->Parts.begin(), Refusal->Parts.end(), Part) !=
               Refusal->Parts.end();
    };
    if (Refused(TRefusedPart::Rate)) {
        Json.Key("rate");
        Json.Number(Refusal->OfferedRate);
        Json.Key("default_rate");
        Json.Bool(Refusal->OfferedRateIsDefault);
    }
    if (Refused(TRefusedPart::Channels)) {
        Json.Key("input_channels");
        Json.Integer(Refusal->OfferedInputChannels);
        Json.Key("output_channels");
        Json.Integer(Refusal->OfferedOutputChannels);
        Json.Key("max_input_channels");
        Json.Integer(Refusal->Input.MaxChannels);
        Json.Key("max_output_channels");
        Json.Integer(Refusal->Output.MaxChannels);
    }
    if (Refused(TRefusedPart::Format)) {
        Json.Key("formats");
        Json.BeginArray();
        for (const TSampleFormat Format : Refusal->OfferedFormats)
            Json.String(FormatName(Format));
        Json.EndArray();
    }
    if (Refused(TRefusedPart::Latency)) {
        Json.Key("latency");
        Json.String("low");
    }
    Json.EndObject();
    Json.Key("try");
    const std::string Try = RefusalTry(*Refusal);
    if (Try.empty())
        Json.Null();
    else
        Json.String(Try);
    Json.Key("cut_short");
    Json.Bool(Refusal->CutShort);
    Json.EndObject();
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
    Json.Key("sample_rate");
    Json.Number(Configuration.SampleRate);
    Json.Key("sample_format");
    Json.String(FormatName(Configuration.Format));
    SuggestedLatencyMember(Json, Configuration);
    ExtraOutputsMember(Json, Configuration, Loopback);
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
    StatusFlagsJson(Json, Figures.Flags);
    Json.Key("status_flags_after_startup");
    StatusFlagsJson(Json, Figures.LateFlags);
    PeakMembers(Json, Figures, Configuration.Setup.InputChannels);
    Json.Key("longest_gap_s");
    Json.Number(Figures.LongestGap);
    TimingMembers(Json, Figures);
    Json.Key("stream_clock_advanced");
    Json.Bool(Figures.ClockAdvanced);
    Json.Key("interrupted");
    Json.Bool(Configuration.Interrupted);
    VerdictMembers(Json, Configuration.Verdict);
    RefusedMember(Json, Configuration.Refusal);
    if (Loopback) {
        Json.Key("loopback");
        if (Outcome.Loop)
            WriteLoopResultJson(Json, *Outcome.Loop);
        else
            Json.Null();
    }
    Json.EndObject();
}

// The set-up the check asked for, before any configuration ran: the rate
// (and whether it is the devices' default one), buffer size, channels,
// format, suggested latency (the seconds given, else null) and the
// configurations chosen.
void ChosenSetUpMember(TJsonWriter& Json, const TCheckReport& Report)
{
    const TStreamChoice& Stream = Report.Stream;
    Json.Key("set_up");
    Json.BeginObject();
    Json.Key("sample_rate");
    Json.Number(RateFor(Report.System, OptionsOf(Report)));
    Json.Key("sample_rate_from");
    Json.String(Stream.SampleRate ? "option" : "device");
    Json.Key("frames_per_buffer");
    Json.Integer(Stream.FramesPerBuffer);
    Json.Key("input_channels");
    Json.Integer(Stream.InputChannels);
    Json.Key("output_channels");
    Json.Integer(Stream.OutputChannels);
    Json.Key("sample_format");
    Json.String(FormatName(Stream.Format));
    ChosenLatencyMember(Json, Stream.Latency);
    Json.Key("configurations");
    Json.BeginArray();
    for (const int Number : LayoutsOf(Stream))
        Json.Integer(Number);
    Json.EndArray();
    Json.EndObject();
}

} // namespace

void WriteCheckJson(const TCheckReport& Report, std::ostream& Out)
{
    const TAudioSystem& System = Report.System;
    const TDeviceChoice& Devices = Report.Devices;
    TJsonWriter Json(Out);
    Json.BeginObject();
    ReportHeadMembers(Json, System, Devices);
    Json.Key("seconds");
    Json.Number(Report.Seconds);
    ChosenSetUpMember(Json, Report);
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
