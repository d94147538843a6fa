// SPDX-License-Identifier: MIT

#pragma once

// The parts the check's and the sweep's JSON write alike, so that a figure
// has one name and one form in both.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/CallbackIntervals.h"
#include "run/CountingCallback.h"
#include "library/AudioSystem.h"
#include "run/StreamChoice.h"
#include "run/StreamRun.h"

namespace tandemo {

class TJsonWriter;

// "ran", "unsupported", "not_run" or "error".
[[nodiscard]] const char* ResultKey(TRunResult Result);
// {"input_underflow": N, ...}: the callbacks that carried each flag.
void StatusFlagsJson(TJsonWriter& Json, const std::uint64_t (&Counts)[StatusFlagKinds]);
void StringsJson(TJsonWriter& Json, const std::vector<std::string>& List);
// {"index": N, "name": "..."}.
void IndexedJson(TJsonWriter& Json, int Index, const std::string& Name);
// "callback_interval": the percentiles in ms and in periods, and the count;
// null when fewer than two callbacks came after the start-up.
void IntervalSpreadMember(TJsonWriter& Json, const std::optional<TIntervalSpread>& Spread);

// The head of a check's or a sweep's document: the versions, and the host
// API and devices by index and name.
void ReportHeadMembers(TJsonWriter& Json, const TAudioSystem& System, const TDeviceChoice& Devices);

// "low", "high" or "given".
[[nodiscard]] const char* LatencyKindKey(TLatencyKind Kind);
// "suggested_latency": {"kind": ..., "seconds": the seconds given, else
// null}, as a check or sweep was asked for it.
void ChosenLatencyMember(TJsonWriter& Json, const TSuggestedLatency& Latency);

} // namespace tandemo
