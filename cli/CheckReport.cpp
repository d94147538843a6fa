// SPDX-License-Identifier: MIT

#include "cli/CheckReport.h"

#include <cmath>

#include "loopback/LoopRecorder.h"
#include "loopback/LoopSignal.h"
#include "Tandemomain/TestPlan.h"
#include "text/Number.h"

namespace tandemo {

namespace {

// "0, 3".
std::string NumbersText(const std::vector<int>& Numbers)
{
    std::vector<std::string> Parts;
    for (const int Number : Numbers)
        Parts.push_back(std::to_string(Number));
    return Joined(Parts, ", ");
}

// "configuration 3" or "configurations 0, 3".
std::string ConfigurationsText(const std::vector<int>& Numbers)
{
    // Only a single number takes the singular; an empty list would read "configurations " with
    // nothing after it.
    return (Numbers.size() == 1 ? "configuration " : "configurations ") + NumbersText(Numbers);
}

std::string Milliseconds(double Seconds)
{
    return Fixed(Seconds * 1000.0, 2) + " ms";
}

// "latency low", "latency 0.01 s".
std::string LatencyKindText(const TSuggestedLatency& Latency)
{
    // Only a Given latency is a number of seconds and takes the unit; the other kinds are named by
    // a word.
    return "latency " + LatencyName(Latency) + (Latency.Kind == TLatencyKind::Given ? " s" : "");
}

// "48000 Hz, 128 frames, 1 in / 2 out, int16, latency low" before the
// rate's remark, if any.
std::string SetUpParts(double Rate, const std::string& RateRemark, std::int32_t Frames,
                       std::int32_t Inputs, std::int32_t Outputs, TSampleFormat Format,
                       const TSuggestedLatency& Latency)
{
    // RateRemark follows "Hz" directly, so a remark has to bring its own leading space, and an
    // empty one leaves no gap.
    return Short(Rate) + " Hz" + RateRemark + ", " + std::to_string(Frames) + " frames, " +
           std::to_string(Inputs) + " in / " + std::to_string(Outputs) + " out, " +
           FormatName(Format) + ", " + LatencyKindText(Latency);
}

// "on its one channel", "on both channels", "on all 4 channels".
std::string LoopChannelsText(int Channels)
{
    if (Channels == 1)
        return "on its one channel";
    if (Channels == 2)
        return "on both channels";
    return "on all " + std::to_string(Channels) + " channels";
}

} // namespace

std::optional<long long> LatencyFrames(const std::optional<double>& Seconds, double SampleRate)
{
    // ReportedLatency decides first whether there is a figure at all. The rate is then checked
    // because llround has no defined result for a value that is not finite, and a rate of 0 or
    // less would give a meaningless count. For example, 0.00533 s at 48000 Hz is 255.84, reported
    // as 256 frames.
    const std::optional<double> Latency = ReportedLatency(Seconds);
    if (!Latency || !std::isfinite(SampleRate) || SampleRate <= 0.0)
        return std::nullopt;
    return std::llround(*Latency * SampleRate);
}

TCheckOptions OptionsOf(const TCheckReport& Report)
{
    // Copies field by field, so an option added to TCheckOptions keeps its default here until the
    // report holds it and it is copied too. The JSON report passes the result to RateFor to state
    // the chosen rate.
    TCheckOptions Options;
    Options.Devices = Report.Devices;
    Options.Stream = Report.Stream;
    Options.Seconds = Report.Seconds;
    Options.Loopback = Report.Loopback;
    Options.Exact = Report.Exact;
    return Options;
}

std::string ChosenSetUpText(const TAudioSystem& System, const TCheckOptions& Options)
{
    const TStreamChoice& Stream = Options.Stream;
    // An unset SampleRate means that the option was not given; RateFor then supplies the rate, and
    // the remark tells the reader so.
    return SetUpParts(RateFor(System, Options), Stream.SampleRate ? "" : " (the devices' default)",
                      Stream.FramesPerBuffer, Stream.InputChannels, Stream.OutputChannels,
                      Stream.Format, Stream.Latency) +
           ", " + ConfigurationsText(LayoutsOf(Stream));
}

std::string SetUpText(const TConfigurationReport& Configuration)
{
    const TDuplexSetup& Setup = Configuration.Setup;
    const TRunOutcome& Outcome = Configuration.Outcome;
    std::string Text =
        SetUpParts(Configuration.SampleRate, "", Setup.FramesPerCallback, Setup.InputChannels,
                   Setup.OutputChannels, Configuration.Format, Configuration.Latency);
    // Both sides have to be known, since the text names them together; with only one, neither is
    // shown.
    if (Outcome.SuggestedInputLatency && Outcome.SuggestedOutputLatency)
        Text += " (input " + Milliseconds(*Outcome.SuggestedInputLatency) + ", output " +
                Milliseconds(*Outcome.SuggestedOutputLatency) + " asked)";
    return Text;
}

std::vector<TExtraOutputs> ExtraOutputsOf(const TDuplexSetup& Setup, bool Loopback)
{
    std::vector<TExtraOutputs> Runs;
    // Channel counts from 0 while the runs count from 1, so the first output beyond the inputs has
    // the index InputChannels and is stored as Channel + 1. With 1 input, 4 outputs, Loopback on
    // and LoopChannelsOf giving 2, index 1 becomes the run 2 to 2 with the loop signal, and
    // indices 2 and 3 join into the run 3 to 4 with silence. With no more outputs than inputs the
    // loop does not start and the list stays empty.
    for (std::int32_t Channel = Setup.InputChannels; Channel < Setup.OutputChannels; ++Channel) {
        const TExtraOutput Carries = !Loopback                         ? TExtraOutput::LastInput
                                     : Channel < LoopChannelsOf(Setup) ? TExtraOutput::LoopSignal
                                                                       : TExtraOutput::Silence;
        // A channel that carries the same as the one before only moves the end of the last run; a
        // change opens a new run of one channel.
        if (!Runs.empty() && Runs.back().Carries == Carries)
            Runs.back().Last = Channel + 1;
        else
            Runs.push_back({Channel + 1, Channel + 1, Carries});
    }
    return Runs;
}

std::string ExtraOutputsText(const TExtraOutputs& Outputs, const TDuplexSetup& Setup)
{
    const bool One = Outputs.First == Outputs.Last;
    std::string Text =
        One ? "output " + std::to_string(Outputs.First)
            : "outputs " + std::to_string(Outputs.First) + " to " + std::to_string(Outputs.Last);
    // Silence leaves the switch for the return below it, which also gives the function a result on
    // every path.
    switch (Outputs.Carries) {
    case TExtraOutput::LastInput:
        return Text + (One ? " carries" : " carry") + " a copy of input " +
               std::to_string(Setup.InputChannels) + ", the last input channel";
    case TExtraOutput::LoopSignal:
        return Text + (One ? " plays" : " play") +
               " the loop's signal, which no input channel records";
    case TExtraOutput::Silence:
        break;
    }
    return Text + (One ? " plays" : " play") + " silence";
}

std::string HostApiName(const TAudioSystem& System, int Index)
{
    // Looks for the Index each entry holds, not its position in the list. An index that matches
    // none gives an empty name, for which Named prints the bare number without brackets.
    for (const THostApiFacts& HostApi : System.HostApis)
        if (HostApi.Index == Index)
            return HostApi.Name;
    return {};
}

std::string DeviceName(const TAudioSystem& System, int Index)
{
    for (const TDeviceFacts& Facts : System.Devices)
        if (Facts.Index == Index)
            return Facts.Name;
    return {};
}

std::string Named(int Index, const std::string& Name)
{
    return std::to_string(Index) + (Name.empty() ? "" : " (" + Name + ")");
}

std::string Verdict(const TCheckReport& Report)
{
    const std::vector<int> Chosen = LayoutsOf(Report.Stream);
    // Tested before the pass, so an interrupted check is reported as such whatever its finished
    // configurations showed. The first figure counts the configurations in the report, the second
    // those chosen, as in "1 of 4 configurations".
    if (Report.Interrupted)
        return "Check interrupted: " + std::to_string(Report.Configurations.size()) + " of " +
               Counted(std::int64_t(Chosen.size()), "configuration", "configurations") +
               " ran before the check was asked to stop.";
    if (CheckPassed(Report)) {
        const TAudioSystem& System = Report.System;
        const TDeviceChoice& Devices = Report.Devices;
        // "all four" only when all four ran; fewer are named.
        const std::string Which =
            Chosen.size() == TestConfigurations.size() ? "all four configurations"
            : Chosen.size() == 1 ? ConfigurationsText(Chosen)
                                 : "all " + std::to_string(Chosen.size()) + " configurations (" +
                                       NumbersText(Chosen) + ")";
        std::string Text =
            "Check passed: " + Which + " worked on input device " +
            Named(Devices.Input, DeviceName(System, Devices.Input)) + " and output device " +
            Named(Devices.Output, DeviceName(System, Devices.Output)) + " of host API " +
            Named(Devices.HostApi, HostApiName(System, Devices.HostApi));
        // front() needs at least one configuration in the report. The loop's channel count,
        // exactness and delay are all read from this first one, and the sentence names its number
        // beside the delay.
        const std::optional<TLoopResult>& Loop = Report.Configurations.front().Outcome.Loop;
        // The clause about the signal is added only when a loop result exists and holds a delay;
        // otherwise the sentence ends after the host API.
        if (Report.Loopback && Loop && Loop->DelayFrames())
            Text += ", and the signal came back " + LoopChannelsText(Loop->ChannelCount) +
                    (Loop->Exact() ? " bit for bit" : "") + " (delay " +
                    Frames(*Loop->DelayFrames()) + " in configuration " +
                    std::to_string(Report.Configurations.front().Number) + ")";
        return Text + ".";
    }
    // Configurations that worked are left out. Each failed one is led by its number, and "; "
    // parts its faults as well as the configurations, so the next "configuration N:" marks where
    // another begins.
    std::vector<std::string> Why;
    for (const TConfigurationReport& Configuration : Report.Configurations)
        if (!Configuration.Verdict.Worked)
            Why.push_back("configuration " + std::to_string(Configuration.Number) + ": " +
                          Joined(Configuration.Verdict.Faults, "; "));
    return "Check failed: " + Joined(Why, "; ") + ".";
}

} // namespace tandemo
