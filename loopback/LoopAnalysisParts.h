// SPDX-License-Identifier: MIT

#pragma once

// The two ways of finding the signal in a recording, one per kind of signal.
// Each fills the channels and the counts of Result.

#include <cstdint>

#include "LoopAnalysis.h"

namespace tandemo {

// Bit for bit: every sample of the pattern signal names its channel and
// frame, so each recorded frame is looked up rather than searched for.
void FindPatterns(const TLoopRecording& Recording, TLoopResult& Result);

// By correlation with the noise that was played, over delays 0 to MaxDelay.
void FindNoise(const TLoopRecording& Recording, std::uint32_t MaxDelay, TLoopResult& Result);

} // namespace tandemo
