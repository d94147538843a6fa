// SPDX-License-Identifier: MIT

// Which latencies the library reports are believed: apart from the stream
// run, so that the reports can judge a figure without the library.

#include <cmath>

#include "run/StreamRun.h"

namespace tandemo {

std::optional<double> ReportedLatency(const std::optional<double>& Seconds)
{
    if (!Seconds || !std::isfinite(*Seconds) || *Seconds < 0.0 ||
        *Seconds > MostReportedLatencySeconds)
        return std::nullopt;
    return Seconds;
}

} // namespace tandemo
