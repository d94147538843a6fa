// SPDX-License-Identifier: MIT

#pragma once

// Whether a configuration worked, decided once for every face: the window's
// log, the check's text and its JSON only present it.

#include <string>
#include <vector>

#include "run/StreamRun.h"

namespace tandemo {

struct TJudging {
    // The run played a loop signal; Exact asks for it bit for bit.
    bool Loopback = false;
    bool Exact = false;
    // The input and output are different devices, which may run on clocks
    // of their own.
    bool SeparateDevices = false;
};

struct TVerdict {
    // The stream ran to the end with callbacks throughout, no error, no
    // stall and no audio lost (with a loop: none lost, inserted or, when
    // exact, changed once the loop first brought the signal back).
    bool Worked = false;
    // Why it did not, each naming its cause, most telling first.
    std::vector<std::string> Faults;
    // What a listener should know though the stream worked: an input that
    // heard only silence.
    std::vector<std::string> Notes;
    // Every input channel stayed below the silence floor.
    bool SilentInput = false;
};

// Input peaks below this, in dBFS, are silence.
inline constexpr double SilenceFloorDb = -90.0;
// A stream held at least SlowCheckSeconds that carried less than
// SlowestShare of that time in audio crawled: its device or server is not
// keeping time.
inline constexpr double SlowCheckSeconds = 1.0;
inline constexpr double SlowestShare = 0.25;

[[nodiscard]] TVerdict Judge(const TRunOutcome& Outcome, const TJudging& Judging);

// "input overflow", "output underflow" …, by TStatusFlag.
[[nodiscard]] const char* StatusFlagName(int Kind);

} // namespace tandemo
