// SPDX-License-Identifier: MIT

// The sweep's report as one JSON document: the set-up, every step with the
// figures of its row, and the answer, in the same words as the text.

#include "cli/SweepReport.h"

#include "cli/ChatterReport.h"
#include "cli/CheckReport.h"
#include "cli/ListReport.h"
#include "cli/ReportJson.h"
#include "text/JsonWriter.h"

namespace tandemo {

namespace {

// Writes a sweep's report as one JSON object: the head, the set-up, the steps, how the sweep ended
// and the answer. WriteSweepJson opens the document and calls the helpers in the order of the
// members; they write values only, so each needs its key, or the open array of steps, just before
// it. The report is only read, and its times in seconds are turned into milliseconds on the way
// out where the key says so.
const char* EndKey(TSweepEnd End)
{
    switch (End) {
    case TSweepEnd::Interrupted:
        return "interrupted";
    case TSweepEnd::ServerGone:
        return "server_gone";
    case TSweepEnd::LibraryHung:
        return "library_hung";
    case TSweepEnd::Done:
        break;
    }
    return "done";
}

// A missing time stays missing instead of turning into 0, which would read as a measured figure.
// 0.0125 s becomes 12.5.
void OptionalMs(TJsonWriter& Json, const std::optional<double>& Seconds)
{
    Json.Optional(Seconds ? std::optional<double>(*Seconds * 1000.0) : std::nullopt);
}

// Records what the sweep was asked to do, not what came of it. Set against the length of "steps",
// planned_steps shows whether the sweep got through its plan.
void SetupJson(TJsonWriter& Json, const TSweepReport& Report)
{
    const TStreamChoice& Stream = Report.Stream;
    Json.BeginObject();
    Json.Key("rates");
    Json.BeginArray();
    for (const double Rate : Report.Rates)
        Json.Number(Rate);
    Json.EndArray();
    Json.Key("frames_per_buffer");
    Json.BeginArray();
    for (const std::int32_t Frames : Report.Frames)
        Json.Integer(Frames);
    Json.EndArray();
    Json.Key("layouts");
    Json.BeginArray();
    // The choice is held as a bit mask, as ReadLayouts builds it; here it is written as a list of
    // names.
    for (const int Layout : LayoutsOf(Stream))
        Json.String(LayoutName(Layout));
    Json.EndArray();
    Json.Key("input_channels");
    Json.Integer(Stream.InputChannels);
    Json.Key("output_channels");
    Json.Integer(Stream.OutputChannels);
    Json.Key("sample_format");
    Json.String(FormatName(Stream.Format));
    ChosenLatencyMember(Json, Stream.Latency);
    Json.Key("seconds");
    Json.Number(Report.Seconds);
    Json.Key("loopback");
    Json.Bool(Report.Loopback);
    Json.Key("exact");
    Json.Bool(Report.Exact);
    Json.Key("planned_steps");
    Json.Integer(std::int64_t(Report.Planned));
    Json.EndObject();
}

void StepJson(TJsonWriter& Json, const TSweepStep& Step, bool Loopback)
{
    Json.BeginObject();
    Json.Key("rate");
    Json.Number(Step.Rate);
    Json.Key("frames_per_buffer");
    Json.Integer(Step.Frames);
    Json.Key("layout");
    Json.String(LayoutName(Step.Layout));
    // The same layout as above, by number instead of letters: "ii" goes with 0.
    Json.Key("configuration");
    Json.Integer(Step.Layout);
    Json.Key("result");
    Json.String(ResultKey(Step.Result));
    Json.Key("worked");
    Json.Bool(Step.Worked);
    Json.Key("faults");
    StringsJson(Json, Step.Faults);
    Json.Key("fault_codes");
    StringsJson(Json, Step.FaultCodes);
    Json.Key("interrupted");
    Json.Bool(Step.Interrupted);
    Json.Key("callbacks");
    Json.Integer(std::int64_t(Step.Callbacks));
    Json.Key("frames");
    Json.Integer(std::int64_t(Step.FramesCarried));
    Json.Key("glitches");
    Json.Integer(std::int64_t(Step.Glitches));
    Json.Key("status_flags_after_startup");
    StatusFlagsJson(Json, Step.LateFlags);
    Json.Key("longest_gap_ms");
    Json.Number(Step.LongestGap * 1000.0);
    IntervalSpreadMember(Json, Step.CallbackInterval);
    Json.Key("cpu_load");
    Json.Optional(Step.CpuLoad);
    Json.Key("reported_latency_ms");
    Json.BeginObject();
    Json.Key("input");
    OptionalMs(Json, Step.InputLatency);
    Json.Key("output");
    OptionalMs(Json, Step.OutputLatency);
    Json.Key("round_trip");
    // The round trip is asked of the step rather than added up from the two figures above, so the
    // rule for it stays in one place.
    OptionalMs(Json, Step.ReportedSeconds());
    Json.EndObject();
    // Without a loop these members are left out, not null. Where they are present, a null round
    // trip therefore means that the loop was part of the sweep but gave this step no figure. The
    // flag is the report's, so all steps of one document have the same members.
    if (Loopback) {
        Json.Key("measured_round_trip_ms");
        OptionalMs(Json, Step.MeasuredSeconds());
        Json.Key("measured_round_trip_frames");
        Json.Optional(Step.MeasuredFrames);
        Json.Key("lost_frames");
        Json.Integer(Step.LostFrames);
        Json.Key("inserted_frames");
        Json.Integer(Step.InsertedFrames);
    }
    Json.EndObject();
}

void AnswerJson(TJsonWriter& Json, const TSweepReport& Report)
{
    // A sweep can end without an answer, and the key is already written, so null takes its place.
    if (!Report.Answer) {
        Json.Null();
        return;
    }
    const TSweepAnswer& Answer = *Report.Answer;
    Json.BeginObject();
    Json.Key("rate");
    Json.Number(Answer.Rate);
    Json.Key("frames_per_buffer");
    Json.Integer(Answer.Frames);
    Json.Key("reported_round_trip_ms");
    OptionalMs(Json, Answer.ReportedSeconds);
    // Unlike in the steps, this key is written with or without a loop, and has no value when
    // nothing was measured.
    Json.Key("measured_round_trip_ms");
    OptionalMs(Json, Answer.MeasuredSeconds);
    Json.EndObject();
}

} // namespace

void WriteSweepJson(const TSweepReport& Report, std::ostream& Out)
{
    const TAudioSystem& System = Report.System;
    const TDeviceChoice& Devices = Report.Devices;
    TJsonWriter Json(Out);
    Json.BeginObject();
    ReportHeadMembers(Json, System, Devices);
    Json.Key("sweep");
    SetupJson(Json, Report);
    Json.Key("steps");
    Json.BeginArray();
    for (const TSweepStep& Step : Report.Steps)
        StepJson(Json, Step, Report.Loopback);
    Json.EndArray();
    Json.Key("end");
    Json.String(EndKey(Report.End));
    Json.Key("end_text");
    // The text is made once and lives through both branches. An empty one becomes null, so a
    // reader can tell that there is nothing to say.
    if (const std::string End = SweepEndText(Report); End.empty())
        Json.Null();
    else
        Json.String(End);
    // No key is written for this call, so whatever it adds must be whole members of the open
    // object. Its first argument is true when the sweep did not pass.
    WriteChatterJson(!SweepPassed(Report), HostApiName(System, Devices.HostApi), Json);
    // Repeats one case of "end" as a yes or no; the member of the same name in a step speaks of
    // that step alone.
    Json.Key("interrupted");
    Json.Bool(Report.End == TSweepEnd::Interrupted);
    Json.Key("answer");
    AnswerJson(Json, Report);
    Json.Key("passed");
    Json.Bool(SweepPassed(Report));
    Json.Key("verdict");
    Json.String(SweepVerdict(Report));
    Json.EndObject();
}

} // namespace tandemo
