// SPDX-License-Identifier: MIT

#pragma once

// The report of --check, as text (cli/CheckText.cpp) or JSON
// (cli/CheckJson.cpp), and what both say alike.

#include <optional>
#include <ostream>
#include <string>

#include "run/CheckRun.h"

namespace tandemo {

// One line that says whether the check passed, and why not.
[[nodiscard]] std::string Verdict(const TCheckReport& Report);

// Text: the settings block and the lines of a Test as the window logs them,
// each configuration's block followed by what was measured, and last the
// verdict.
void WriteCheckText(const TCheckReport& Report, std::ostream& Out);
// The same in three parts, for a report written as the check goes: the
// settings block, one configuration's block as soon as it is done, and the
// verdict.
void WriteCheckTextHead(const TAudioSystem& System, const TDeviceChoice& Devices,
                        std::ostream& Out);
void WriteConfigurationText(const TConfigurationReport& Configuration, bool Exact,
                            std::ostream& Out);
void WriteCheckTextTail(const TCheckReport& Report, std::ostream& Out);
void WriteCheckJson(const TCheckReport& Report, std::ostream& Out);

// A latency in frames at the sample rate, rounded; nothing when there is
// no latency.
[[nodiscard]] std::optional<long long> LatencyFrames(const std::optional<double>& Seconds,
                                                     double SampleRate);

// The name of a host API or a device by its index; empty for none.
[[nodiscard]] std::string HostApiName(const TAudioSystem& System, int Index);
[[nodiscard]] std::string DeviceName(const TAudioSystem& System, int Index);

// "2 (JACK Audio Connection Kit)": an index with the name it stands for,
// which a user reads more surely than the number.
[[nodiscard]] std::string Named(int Index, const std::string& Name);

} // namespace tandemo
