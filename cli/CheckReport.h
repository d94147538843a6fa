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
void WriteCheckJson(const TCheckReport& Report, std::ostream& Out);

} // namespace tandemo
