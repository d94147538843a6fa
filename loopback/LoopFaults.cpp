// SPDX-License-Identifier: MIT

#include "loopback/LoopFaults.h"

#include <cmath>

#include "text/Number.h"

namespace tandemo {

namespace {

// Turns a finished TLoopResult into the sentences of the verdict. CodedLoopFaults makes the
// decisions and the wording, and LoopFaults strips its codes, so both lists have the same entries
// in the same order. ForeignSignalNote stands apart: what it reports is not added to the faults.
// Nothing here keeps state or alters the result.
std::string Count(std::int64_t Frames_, const char* What, std::int64_t Stretches)
{
    return Frames(Frames_) + " " + What + " in " + Counted(Stretches, "stretch", "stretches");
}

// The input channels (counted from 1) for which Which holds, as "input
// channel 2" or "input channels 1 and 2".
template <typename T> std::string InputChannels(const TLoopResult& Result, T Which)
{
    std::string Names;
    int Count = 0;
    for (int C = 0; C < Result.ChannelCount; ++C)
        if (Which(Result.Channels[C])) {
            // Count is tested before it is raised, so the first name gets no " and "; three
            // matches read "1 and 2 and 3".
            Names += std::string(Count++ > 0 ? " and " : "") + std::to_string(C + 1);
        }
    return (Count > 1 ? "input channels " : "input channel ") + Names;
}

} // namespace

std::vector<TLoopFault> CodedLoopFaults(const TLoopResult& Result, bool Exact)
{
    std::vector<TLoopFault> Faults;
    bool Unrecognised = false;
    for (int C = 0; C < Result.ChannelCount; ++C)
        Unrecognised = Unrecognised || Result.Channels[C].Unrecognised;
    // Put in words only when called, since two of the branches below may need it and most results
    // need neither.
    const auto ChangedAll = [&] {
        return InputChannels(Result, [](const TLoopChannel& C) { return C.Unrecognised; }) +
               " came back with every sample changed";
    };
    // With no signal found there is no delay, loss or drift to speak of, so this branch returns
    // exactly one fault, the most specific that applies.
    if (Result.NothingCameBack()) {
        if (Unrecognised)
            return {{"loop_unrecognised", ChangedAll()}};
        if (Result.SearchTooShort)
            return {{"loop_too_short",
                     "nothing of the signal came back within a delay of " +
                         Fixed(Result.DelayMs(Result.SearchedDelayFrames) / 1000.0, 2) +
                         " s, though sound did: a loop with a longer delay needs a longer run "
                         "(--seconds), up to 6 s of delay are searched"}};
        return {{"loop_nothing", "nothing came back"}};
    }
    // At most one of these three is reported: swapped channels take precedence over an
    // unrecognised one, and that over a missing one.
    if (Result.ChannelsSwapped())
        Faults.push_back(
            {"loop_swapped", Result.ChannelCount > 2
                                 ? "the channels came back swapped: " + CrossedChannelsText(Result)
                                 : std::string("the channels came back swapped")});
    else if (Unrecognised)
        Faults.push_back({"loop_unrecognised", ChangedAll()});
    else if (Result.ChannelMissing())
        Faults.push_back({"loop_channel_missing",
                          Result.SearchTooShort
                              ? "an output channel did not come back within a delay of " +
                                    Fixed(Result.DelayMs(Result.SearchedDelayFrames) / 1000.0, 2) +
                                    " s"
                              : std::string("an output channel did not come back")});
    // Polarity and changed samples count as faults only under Exact; the other checks apply either
    // way.
    if (Exact && Result.Inverted())
        Faults.push_back({"loop_inverted", InputChannels(Result, [](const TLoopChannel& C) {
                                               return C.From >= 0 && C.Inverted;
                                           }) + " came back with its polarity inverted"});
    // The sign of DriftPpm picks both words, and the figure is printed without it: -12.3 reads
    // "shrank steadily by 12.3 ppm" with frames "dropped", +12.3 reads "grew" with frames
    // "inserted".
    if (Result.DriftSteps > 0)
        Faults.push_back(
            {"loop_drift", "the delay " + std::string(Result.DriftPpm > 0 ? "grew" : "shrank") +
                               " steadily by " + Fixed(std::abs(Result.DriftPpm), 1) + " ppm (" +
                               Frames(Result.DriftFrames) + " " +
                               (Result.DriftPpm > 0 ? "inserted" : "dropped") +
                               " one by one): input and output run on different clocks"});
    if (Result.LostFrames > 0)
        Faults.push_back({"loop_lost", Count(Result.LostFrames, "lost", Result.LostStretches)});
    if (Result.InsertedFrames > 0)
        Faults.push_back(
            {"loop_inserted", Count(Result.InsertedFrames, "inserted", Result.InsertedStretches)});
    if (Exact && Result.ChangedFrames > 0 && !Unrecognised) {
        // May be empty; the sentence then ends at "changed" with no trailing comma.
        const std::string Changes = ChangesText(Result);
        Faults.push_back({"loop_changed", Frames(Result.ChangedFrames) + " changed" +
                                              (Changes.empty() ? "" : ", " + Changes)});
    }
    // TLoopMeasure::Finish fills this in after the analysis, which was fed silence in place of
    // these frames.
    if (Result.UnreadFrames > 0)
        Faults.push_back({"loop_unread", Frames(Result.UnreadFrames) +
                                             " went by unread: the analysis was held up"});
    return Faults;
}

std::vector<std::string> LoopFaults(const TLoopResult& Result, bool Exact)
{
    std::vector<std::string> Texts;
    // The reference is not const so that each text can be moved out; the temporary vector lives
    // until the loop ends.
    for (TLoopFault& Fault : CodedLoopFaults(Result, Exact))
        Texts.push_back(std::move(Fault.Text));
    return Texts;
}

std::string ForeignSignalNote(const TLoopResult& Result)
{
    if (!Result.ForeignSignal())
        return {};
    std::string Note;
    for (int C = 0; C < Result.ChannelCount; ++C) {
        const std::optional<double> Residual = Result.Channels[C].ResidualDb;
        // A channel without a residual is passed over, and one exactly at the threshold is not
        // named.
        if (Residual && *Residual > ForeignSignalDb)
            Note += std::string(Note.empty() ? "" : ", ") + "input channel " +
                    std::to_string(C + 1) + " " + Fixed(*Residual, 1) + " dB";
    }
    return "something besides the signal came back (" + Note + " relative to the signal)";
}

} // namespace tandemo
