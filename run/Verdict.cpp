// SPDX-License-Identifier: MIT

#include "run/Verdict.h"

#include <cstdio>

#include "loopback/LoopFaults.h"
#include "Tandemomain/TestPlan.h"

namespace tandemo {

namespace {

std::string Seconds(double Value)
{
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.1f s", Value);
    return Text;
}

std::string Callbacks(std::uint64_t Count)
{
    return std::to_string(Count) + (Count == 1 ? " callback" : " callbacks");
}

std::string ErrorCause(const TRunOutcome& Outcome)
{
    std::string Cause;
    if (Outcome.CallOverran)
        Cause = std::string(StageName(Outcome.Stage)) +
                ": the audio library did not return within " +
                Seconds(double(StreamCallBound.count()) / 1000.0);
    else if (Outcome.Stage == TRunStage::Run && Outcome.Code == paTimedOut)
        Cause = "the stream stalled: no callback came for " +
                Seconds(double(StallBound.count()) / 1000.0) +
                (Outcome.Aborted ? " and it was aborted" : ", and aborting it failed");
    else if (Outcome.Stage == TRunStage::Run && Outcome.Code == paDeviceUnavailable)
        Cause = "the stream stopped running: its device or server went away";
    else
        Cause = std::string(StageName(Outcome.Stage)) + " failed: " + Outcome.ErrorText + " (" +
                std::to_string(Outcome.Code) + ")";
    if (!Outcome.HostErrorText.empty())
        Cause += ": " + Outcome.HostErrorText;
    return Cause;
}

const char* const SeparateClocks =
    "the input and output are different devices and may run on separate clocks";

} // namespace

const char* StatusFlagName(int Kind)
{
    static const char* const Names[StatusFlagKinds] = {"input underflow", "input overflow",
                                                       "output underflow", "output overflow",
                                                       "priming output"};
    return Kind >= 0 && Kind < StatusFlagKinds ? Names[Kind] : "";
}

TVerdict Judge(const TRunOutcome& Outcome, const TJudging& Judging)
{
    TVerdict Verdict;
    const TStreamFigures& Figures = Outcome.Figures;
    bool Stalled = false;
    switch (Outcome.Result) {
    case TRunResult::NotRun:
        Verdict.Faults.push_back(
            "not run: a call of an earlier stream still holds the audio library");
        return Verdict;
    case TRunResult::Unsupported: {
        std::string Fault = "format not supported";
        if (Outcome.FormatCode != paNoError)
            Fault += ": " + Outcome.ErrorText + " (" + std::to_string(Outcome.FormatCode) + ")";
        if (!Outcome.HostErrorText.empty())
            Fault += ": " + Outcome.HostErrorText;
        Verdict.Faults.push_back(Fault);
        return Verdict;
    }
    case TRunResult::Error:
        Verdict.Faults.push_back(ErrorCause(Outcome));
        Stalled =
            Outcome.Stage == TRunStage::Run && Outcome.Code == paTimedOut && !Outcome.CallOverran;
        break;
    case TRunResult::Ran:
        break;
    }

    const bool Started = Outcome.Result == TRunResult::Ran || Outcome.Stage >= TRunStage::Run;
    if (Started && Figures.Callbacks == 0)
        Verdict.Faults.push_back("no callback came");
    // A stream that failed while running has its cause named above.
    const bool FailedRunning =
        Outcome.Result == TRunResult::Error && Outcome.Stage == TRunStage::Run;
    if (Figures.LongestGap > StallGapSeconds && !FailedRunning) {
        Verdict.Faults.push_back("the stream stalled for " + Seconds(Figures.LongestGap));
        Stalled = true;
    }
    // A stream that crawls loses audio without a gap long enough to call
    // a stall: its device or server delivers a fraction of real time.
    const double Rate = Figures.SampleRate > 0.0 ? Figures.SampleRate : 44100.0;
    const double Carried = double(Figures.Frames) / Rate;
    if (Started && Figures.Callbacks > 0 && Figures.HeldSeconds >= SlowCheckSeconds &&
        Carried < SlowestShare * Figures.HeldSeconds)
        Verdict.Faults.push_back("the stream carried only " + Seconds(Carried) + " of audio in " +
                                 Seconds(Figures.HeldSeconds));

    // Status flags once the stream had settled: the library's word that
    // audio was lost, or made up where it was missing. A loop measures the
    // loss itself, and JACK reports every xrun of its graph (even a timer
    // waking a few microseconds late) to every client as an overflow and
    // an underflow: with a loop the flags are told, and the loop judges.
    const bool LoopJudges = Judging.Loopback && Outcome.Loop.has_value();
    for (int Kind : {InputOverflow, OutputUnderflow, InputUnderflow, OutputOverflow})
        if (Figures.LateFlags[Kind] > 0) {
            const std::string Flag =
                std::string(StatusFlagName(Kind)) + " in " + Callbacks(Figures.LateFlags[Kind]);
            if (LoopJudges)
                Verdict.Notes.push_back("the library reported " + Flag);
            else
                Verdict.Faults.push_back(Flag);
        }
    if (Stalled && Judging.SeparateDevices)
        Verdict.Faults.push_back(SeparateClocks);

    if (Judging.Loopback && Outcome.Result == TRunResult::Ran) {
        if (!Outcome.Loop) {
            Verdict.Faults.push_back("nothing was recorded");
        } else {
            const std::vector<std::string> Loop = LoopFaults(*Outcome.Loop, Judging.Exact);
            Verdict.Faults.insert(Verdict.Faults.end(), Loop.begin(), Loop.end());
            if (std::string Foreign = ForeignSignalNote(*Outcome.Loop); !Foreign.empty())
                Verdict.Notes.push_back(std::move(Foreign));
        }
    }

    bool AnyChannel = false;
    bool AllSilent = true;
    for (const std::optional<double>& Peak : Figures.InputPeakDb)
        if (Peak) {
            AnyChannel = true;
            AllSilent = AllSilent && *Peak < SilenceFloorDb;
        }
    Verdict.SilentInput = AnyChannel && AllSilent && Figures.Callbacks > 0;
    if (Verdict.SilentInput)
        Verdict.Notes.push_back("the input heard only silence");

    Verdict.Worked = Verdict.Faults.empty();
    return Verdict;
}

} // namespace tandemo
