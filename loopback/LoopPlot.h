// SPDX-License-Identifier: MIT

#pragma once

// A picture of the loop over each configuration's run, as SVG: the delay
// and the level of each channel over time, the loop's start-up shaded,
// each place where frames were lost or inserted marked, and the drift
// named, so that a person sees at a glance where the loop broke.

#include <ostream>
#include <string>
#include <vector>

#include "loopback/LoopAnalysis.h"

namespace tandemo {

struct TLoopPlotPanel {
    std::string Title;
    TLoopResult Result;
};

void WriteLoopPlotSvg(const std::vector<TLoopPlotPanel>& Panels, std::ostream& Out);

} // namespace tandemo
