// SPDX-License-Identifier: MIT

#pragma once

// The report of --check, as text (cli/CheckText.cpp) or JSON
// (cli/CheckJson.cpp), and what both say alike.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "run/CheckRun.h"

namespace tandemo {

// One line that says whether the check passed, and why not.
[[nodiscard]] std::string Verdict(const TCheckReport& Report);

// Text: the settings block and the lines of a Test as the window logs them,
// each configuration's block followed by what was measured, and last the
// verdict.
void WriteCheckText(const TCheckReport& Report, std::ostream& Out);
// The same in three parts, for a report written as the check goes: the
// settings block with the chosen set-up, one configuration's block as soon
// as it is done, and the verdict.
void WriteCheckTextHead(const TAudioSystem& System, const TCheckOptions& Options,
                        std::ostream& Out);
void WriteConfigurationText(const TConfigurationReport& Configuration, const TCheckOptions& Options,
                            std::ostream& Out);
void WriteCheckTextTail(const TCheckReport& Report, std::ostream& Out);
void WriteCheckJson(const TCheckReport& Report, std::ostream& Out);

// A reported latency in frames at the sample rate, rounded; nothing where
// ReportedLatency has none.
[[nodiscard]] std::optional<long long> LatencyFrames(const std::optional<double>& Seconds,
                                                     double SampleRate);

// The options the report's check ran with, as far as its report holds them:
// devices, set-up, seconds and loop.
[[nodiscard]] TCheckOptions OptionsOf(const TCheckReport& Report);

// The set-up a check asked for, as its head states it: "48000 Hz (the
// devices' default), 128 frames, 1 in / 2 out, int16, latency low,
// configurations 0, 3".
[[nodiscard]] std::string ChosenSetUpText(const TAudioSystem& System, const TCheckOptions& Options);

// One configuration's set-up: "48000 Hz, 128 frames, 1 in / 1 out, int16,
// latency low (input 5.33 ms, output 5.33 ms asked)"; the seconds asked
// only once the stream's sides were made.
[[nodiscard]] std::string SetUpText(const TConfigurationReport& Configuration);

// What an output channel beyond the inputs carries: the wire copies the
// last input channel to it; the loop plays its signal on its first
// LoopChannels outputs, which no input records here, and silence past them.
enum class TExtraOutput { LastInput, LoopSignal, Silence };

struct TExtraOutputs {
    // Output channels counted from 1, as the text counts them.
    int First = 0;
    int Last = 0;
    TExtraOutput Carries = TExtraOutput::LastInput;
};

// The configuration's outputs beyond its inputs, in runs that carry alike;
// none when it has no more outputs than inputs.
[[nodiscard]] std::vector<TExtraOutputs> ExtraOutputsOf(const TDuplexSetup& Setup, bool Loopback);

// "output 2 carries a copy of input 1, the last input channel": one
// sentence per run of ExtraOutputsOf.
[[nodiscard]] std::string ExtraOutputsText(const TExtraOutputs& Outputs, const TDuplexSetup& Setup);

// The name of a host API or a device by its index; empty for none.
[[nodiscard]] std::string HostApiName(const TAudioSystem& System, int Index);
[[nodiscard]] std::string DeviceName(const TAudioSystem& System, int Index);

// "2 (JACK Audio Connection Kit)": an index with the name it stands for,
// which a user reads more surely than the number.
[[nodiscard]] std::string Named(int Index, const std::string& Name);

} // namespace tandemo
