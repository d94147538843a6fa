// SPDX-License-Identifier: MIT

#pragma once

// The set-up a check runs its streams with: rate, buffer size, channels,
// sample format, suggested latency and which of the four buffer layouts.
// The defaults are the window's Test.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loopback/SampleFormat.h"
#include "Tandemomain/TestPlan.h"

namespace tandemo {

enum class TLatencyKind {
    // Each device's default low or high latency, as the library reports it.
    Low,
    High,
    // Seconds given by the user, for both sides.
    Given,
};

struct TSuggestedLatency {
    TLatencyKind Kind = TLatencyKind::Low;
    double Seconds = 0.0;
};

// "low", "high", or the seconds as given ("0.01").
[[nodiscard]] std::string LatencyName(const TSuggestedLatency& Latency);

struct TStreamChoice {
    // Nothing: the devices' default rate.
    std::optional<double> SampleRate = TestSampleRate;
    std::int32_t FramesPerBuffer = TestConfigurations[0].FramesPerCallback;
    std::int32_t InputChannels = TestConfigurations[0].InputChannels;
    std::int32_t OutputChannels = TestConfigurations[0].OutputChannels;
    TSampleFormat Format = TSampleFormat::Float32;
    TSuggestedLatency Latency;
    // Which of the four layouts run: bit N for configuration N of the Test.
    unsigned Layouts = AllLayouts;

    static constexpr unsigned AllLayouts = 0xFu;
};

// The flags a check opens its streams with in Format: no clipping and no
// dither, so that a sample the library converts for its host is changed by
// the conversion alone, as a wire must be. An int32 stream keeps the
// library's clipping: the largest int32 becomes a float that the way back
// cannot hold, and unclipped it wraps round to the most negative value, a
// full-scale click.
[[nodiscard]] PaStreamFlags CheckStreamFlags(TSampleFormat Format);

// The configurations a choice of layouts runs, by number, in order.
[[nodiscard]] std::vector<int> LayoutsOf(const TStreamChoice& Stream);

// "ii", "in", "ni" or "nn": configuration Layout's input then output
// layout, i interleaved, n not, as --layout takes them.
[[nodiscard]] std::string LayoutName(int Layout);

// Configuration N of the Test with the choice's channels and buffer size.
[[nodiscard]] TDuplexSetup SetupFor(const TStreamChoice& Choice, std::size_t Configuration);

} // namespace tandemo
