// SPDX-License-Identifier: MIT

#include "cli/ReportJson.h"

#include <utility>

#include "cli/CheckReport.h"
#include "cli/ListReport.h"
#include "text/JsonWriter.h"

namespace tandemo {

// Gives run results and latency kinds their fixed JSON words, and writes small values and members
// into a document the caller has begun. Some functions write only a value and need its key written
// just before them; those named as members write their keys too and need an open object around
// them. All write through the caller's TJsonWriter, so the order of calls is the order in the
// document.
const char* ResultKey(TRunResult Result)
{
    switch (Result) {
    case TRunResult::Ran:
        return "ran";
    case TRunResult::Unsupported:
        return "unsupported";
    case TRunResult::NotRun:
        return "not_run";
    // Leaves the switch instead of returning, so that a value outside the enumeration also reads
    // "error" and each path returns a string.
    case TRunResult::Error:
        break;
    }
    return "error";
}

void StatusFlagsJson(TJsonWriter& Json, const std::uint64_t (&Counts)[StatusFlagKinds])
{
    // Indexed by the flag's kind, so the names must stand in the same order as the counts. A new
    // kind needs a name here: a shorter list would still compile and leave a null pointer at its
    // end.
    static const char* const Keys[StatusFlagKinds] = {"input_underflow", "input_overflow",
                                                      "output_underflow", "output_overflow",
                                                      "priming_output"};
    Json.BeginObject();
    for (int Kind = 0; Kind < StatusFlagKinds; ++Kind) {
        Json.Key(Keys[Kind]);
        Json.Integer(std::int64_t(Counts[Kind]));
    }
    Json.EndObject();
}

void StringsJson(TJsonWriter& Json, const std::vector<std::string>& List)
{
    Json.BeginArray();
    for (const std::string& Item : List)
        Json.String(Item);
    Json.EndArray();
}

void IndexedJson(TJsonWriter& Json, int Index, const std::string& Name)
{
    Json.BeginObject();
    Json.Key("index");
    Json.Integer(Index);
    Json.Key("name");
    Json.String(Name);
    Json.EndObject();
}

void IntervalSpreadMember(TJsonWriter& Json, const std::optional<TIntervalSpread>& Spread)
{
    Json.Key("callback_interval");
    // The key is already out, so a missing spread has to be written as null rather than skipped.
    if (!Spread) {
        Json.Null();
        return;
    }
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
}

void ReportHeadMembers(TJsonWriter& Json, const TAudioSystem& System, const TDeviceChoice& Devices)
{
    WriteVersionMembers(Json, System);
    Json.Key("host_api");
    IndexedJson(Json, Devices.HostApi, HostApiName(System, Devices.HostApi));
    Json.Key("input");
    IndexedJson(Json, Devices.Input, DeviceName(System, Devices.Input));
    Json.Key("output");
    IndexedJson(Json, Devices.Output, DeviceName(System, Devices.Output));
}

const char* LatencyKindKey(TLatencyKind Kind)
{
    switch (Kind) {
    case TLatencyKind::High:
        return "high";
    case TLatencyKind::Given:
        return "given";
    case TLatencyKind::Low:
        break;
    }
    return "low";
}

void ChosenLatencyMember(TJsonWriter& Json, const TSuggestedLatency& Latency)
{
    Json.Key("suggested_latency");
    Json.BeginObject();
    Json.Key("kind");
    Json.String(LatencyKindKey(Latency.Kind));
    Json.Key("seconds");
    // The kind decides, not the number: ReadLatency sets only the kind for low and high, so
    // Seconds says nothing about them.
    if (Latency.Kind == TLatencyKind::Given)
        Json.Number(Latency.Seconds);
    else
        Json.Null();
    Json.EndObject();
}

} // namespace tandemo
