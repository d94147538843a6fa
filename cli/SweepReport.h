// SPDX-License-Identifier: MIT

#pragma once

// The report of --sweep: a text table written a row as each step ends
// (cli/SweepText.cpp), one JSON document (cli/SweepJson.cpp), and a picture
// of latency and glitches over the buffer sizes (cli/SweepPlot.cpp); and
// the answer all three give alike.

#include <ostream>
#include <string>

#include "run/SweepRun.h"

namespace tandemo {

// The answer in one line: "lowest buffer that ran clean: 128 frames at
// 48000 Hz, round trip 7.3 ms measured, 5.8 ms reported", or why none did.
[[nodiscard]] std::string SweepVerdict(const TSweepReport& Report);

// Why the sweep stopped before its last step, in words; empty when it ran
// every step.
[[nodiscard]] std::string SweepEndText(const TSweepReport& Report);

// The text in three parts, for a report written as the sweep goes: what
// runs and the table's heading, one row per step as soon as it is done,
// and the answer.
void WriteSweepTextHead(const TSweepReport& Plan, std::ostream& Out);
void WriteSweepTextRow(const TSweepStep& Step, bool Loopback, std::ostream& Out);
void WriteSweepTextTail(const TSweepReport& Report, std::ostream& Out);

void WriteSweepJson(const TSweepReport& Report, std::ostream& Out);

// Latency (reported and, with a loop, measured) and glitches against the
// buffer size, a series per rate, as SVG.
void WriteSweepPlotSvg(const TSweepReport& Report, std::ostream& Out);

} // namespace tandemo
