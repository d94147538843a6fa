// SPDX-License-Identifier: MIT

#pragma once

// A run's figures and verdicts as the short lines the window's log adds to
// a Test: one per configuration that ran, and one before the completion line
// when a configuration failed or the input heard only silence.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/StreamRun.h"
#include "run/Verdict.h"

namespace tandemo {

// " measured:\t" and, TAB-separated: the seconds of audio that ran, the
// callbacks, the glitches (status flags once the stream had settled), each
// input channel's peak in dBFS ("silence" below the silence floor), and the
// input and output latency in ms.
[[nodiscard]] std::string MeasuredLine(const TRunOutcome& Outcome);

struct TJudgedRun {
    std::uint32_t Number = 0;
    TVerdict Verdict;
};

// "** Configuration 1 failed: output underflow in 3 callbacks. Only silence
// came in on configurations 0, 2 **": each failed run with its faults (what
// was lost, or why the stream did not run), or nothing when every run worked
// and heard something.
[[nodiscard]] std::optional<std::string> WarningLine(const std::vector<TJudgedRun>& Runs);

// The glitches of a run: status flags, other than priming, once the stream
// had settled.
[[nodiscard]] std::uint64_t Glitches(const TStreamFigures& Figures);

} // namespace tandemo
