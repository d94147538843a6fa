// SPDX-License-Identifier: MIT

#include "run/StreamChoice.h"

#include "text/Number.h"

namespace tandemo {

// Turns a stream choice into the values a run works with: layout numbers picked from a bit mask, a
// set-up for each of those numbers, the open flags for a sample format, and short names for
// latencies and layouts.
std::string LatencyName(const TSuggestedLatency& Latency)
{
    switch (Latency.Kind) {
    case TLatencyKind::High:
        return "high";
    case TLatencyKind::Given:
        return Short(Latency.Seconds);
    case TLatencyKind::Low:
        break;
    }
    // Low leaves the switch to end here, so a Kind outside the enumeration is also named "low".
    return "low";
}

PaStreamFlags CheckStreamFlags(TSampleFormat Format)
{
    if (Format == TSampleFormat::Int32)
        return paDitherOff;
    return paClipOff | paDitherOff;
}

std::vector<int> LayoutsOf(const TStreamChoice& Stream)
{
    std::vector<int> Layouts;
    // A mask of 0x5 has bits 0 and 2 set and gives {0, 2}; bits past the last configuration are
    // ignored, and a mask of 0 gives an empty list.
    for (std::size_t Number = 0; Number < TestConfigurations.size(); ++Number)
        if ((Stream.Layouts & (1u << Number)) != 0)
            Layouts.push_back(int(Number));
    return Layouts;
}

std::string LayoutName(int Layout)
{
    constexpr const char* Names[] = {"ii", "in", "ni", "nn"};
    // The range test comes before the index, so -1 or 4 gives "?" and never reads outside Names.
    return Layout >= 0 && Layout < 4 ? Names[Layout] : "?";
}

TDuplexSetup SetupFor(const TStreamChoice& Choice, std::size_t Configuration)
{
    // Works on a copy, so the table stays as it is; what is not overwritten below, such as
    // InputNonInterleaved, comes from the table. A number past its end throws.
    TDuplexSetup Setup = TestConfigurations.at(Configuration);
    Setup.InputChannels = Choice.InputChannels;
    Setup.OutputChannels = Choice.OutputChannels;
    Setup.FramesPerCallback = Choice.FramesPerBuffer;
    return Setup;
}

} // namespace tandemo
