// SPDX-License-Identifier: MIT

#pragma once

// The report of --check, as text or JSON.

#include <ostream>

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
void WriteConfigurationText(const TConfigurationReport& Configuration, std::ostream& Out);
void WriteCheckTextTail(const TCheckReport& Report, std::ostream& Out);
void WriteCheckJson(const TCheckReport& Report, std::ostream& Out);

} // namespace tandemo
