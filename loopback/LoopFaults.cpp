// SPDX-License-Identifier: MIT

#include "loopback/LoopFaults.h"

#include <cmath>

#include "text/Number.h"

namespace tandemo {

namespace {

std::string Count(std::int64_t Frames_, const char* What, std::int64_t Stretches)
{
    return Counted(Frames_, "frame", "frames") + " " + What + " in " + std::to_string(Stretches) +
           (Stretches == 1 ? " stretch" : " stretches");
}

// The input channels (counted from 1) for which Which holds, as "input
// channel 2" or "input channels 1 and 2".
template <typename T> std::string InputChannels(const TLoopResult& Result, T Which)
{
    std::string Names;
    int Count = 0;
    for (int C = 0; C < LoopChannels; ++C)
        if (Which(Result.Channels[C])) {
            Names += std::string(Count++ > 0 ? " and " : "") + std::to_string(C + 1);
        }
    return (Count > 1 ? "input channels " : "input channel ") + Names;
}

} // namespace

std::vector<std::string> LoopFaults(const TLoopResult& Result, bool Exact)
{
    std::vector<std::string> Faults;
    const bool Unrecognised = Result.Channels[0].Unrecognised || Result.Channels[1].Unrecognised;
    const auto ChangedAll = [&] {
        return InputChannels(Result, [](const TLoopChannel& C) { return C.Unrecognised; }) +
               " came back with every sample changed";
    };
    if (Result.NothingCameBack()) {
        if (Unrecognised)
            return {ChangedAll()};
        if (Result.SearchTooShort)
            return {"nothing of the signal came back within a delay of " +
                    Fixed(Result.DelayMs(Result.SearchedDelayFrames) / 1000.0, 2) +
                    " s, though sound did: a loop with a longer delay needs a longer run "
                    "(--seconds), up to 6 s of delay are searched"};
        return {"nothing came back"};
    }
    if (Result.ChannelsSwapped())
        Faults.push_back("the channels came back swapped");
    else if (Unrecognised)
        Faults.push_back(ChangedAll());
    else if (Result.ChannelMissing())
        Faults.push_back(Result.SearchTooShort
                             ? "an output channel did not come back within a delay of " +
                                   Fixed(Result.DelayMs(Result.SearchedDelayFrames) / 1000.0, 2) +
                                   " s"
                             : std::string("an output channel did not come back"));
    if (Exact && Result.Inverted())
        Faults.push_back(
            InputChannels(Result, [](const TLoopChannel& C) { return C.From >= 0 && C.Inverted; }) +
            " came back with its polarity inverted");
    if (Result.DriftSteps > 0)
        Faults.push_back("the delay " + std::string(Result.DriftPpm > 0 ? "grew" : "shrank") +
                         " steadily by " + Fixed(std::abs(Result.DriftPpm), 1) + " ppm (" +
                         Counted(Result.DriftFrames, "frame", "frames") + " " +
                         (Result.DriftPpm > 0 ? "inserted" : "dropped") +
                         " one by one): input and output run on different clocks");
    if (Result.LostFrames > 0)
        Faults.push_back(Count(Result.LostFrames, "lost", Result.LostStretches));
    if (Result.InsertedFrames > 0)
        Faults.push_back(Count(Result.InsertedFrames, "inserted", Result.InsertedStretches));
    if (Exact && Result.ChangedFrames > 0 && !Unrecognised)
        Faults.push_back(Counted(Result.ChangedFrames, "frame", "frames") + " changed");
    if (Result.UnreadFrames > 0)
        Faults.push_back(Counted(Result.UnreadFrames, "frame", "frames") +
                         " went by unread: the analysis was held up");
    return Faults;
}

std::string ForeignSignalNote(const TLoopResult& Result)
{
    if (!Result.ForeignSignal())
        return {};
    std::string Note;
    for (int C = 0; C < LoopChannels; ++C) {
        const std::optional<double> Residual = Result.Channels[C].ResidualDb;
        if (Residual && *Residual > ForeignSignalDb)
            Note += std::string(Note.empty() ? "" : ", ") + "input channel " +
                    std::to_string(C + 1) + " " + Fixed(*Residual, 1) + " dB";
    }
    return "something besides the signal came back (" + Note + " relative to the signal)";
}

} // namespace tandemo
