// SPDX-License-Identifier: MIT

#pragma once

// What went wrong in a loop, in words: the loop's part of a configuration's
// verdict.

#include <string>
#include <vector>

#include "loopback/LoopAnalysis.h"

namespace tandemo {

// Each fault of Result that fails the check, most telling first, each
// naming its real cause ("1152 frames lost in 6 stretches", "the channels
// came back swapped"). Empty when the loop passed. Exact asks for every
// frame bit for bit.
[[nodiscard]] std::vector<std::string> LoopFaults(const TLoopResult& Result, bool Exact);

// The same faults, each with a stable code a script can match beside its
// text: "loop_nothing", "loop_too_short", "loop_swapped", "loop_unrecognised",
// "loop_channel_missing", "loop_inverted", "loop_drift", "loop_lost",
// "loop_inserted", "loop_changed" or "loop_unread".
struct TLoopFault {
    std::string Code;
    std::string Text;
};
[[nodiscard]] std::vector<TLoopFault> CodedLoopFaults(const TLoopResult& Result, bool Exact);

// A note for the verdict when a foreign signal came back in the loop; empty
// when none did.
[[nodiscard]] std::string ForeignSignalNote(const TLoopResult& Result);

} // namespace tandemo
