// SPDX-License-Identifier: MIT

#include "run/Verdict.h"

#include "loopback/LoopFaults.h"
#include "text/Number.h"

namespace tandemo {

namespace {

// The configuration or step whose stream died, as a fault names it.
std::string DiedInName(const TJudging& Judging)
{
    if (!Judging.DiedInName.empty())
        return Judging.DiedInName;
    return "configuration " + std::to_string(Judging.DiedIn.value_or(0));
}

std::string Seconds(double Value, int Decimals = 1)
{
    return Fixed(Value, Decimals) + " s";
}

void Add(TVerdict& Verdict, std::string Code, std::string Text)
{
    Verdict.FaultCodes.push_back(std::move(Code));
    Verdict.Faults.push_back(std::move(Text));
}

// The library's words for a failed call: "open failed: Insufficient memory
// (-9992)", with the host's own text where it gave one.
std::string LibrarySays(const TRunOutcome& Outcome, PaError Code)
{
    std::string Text = Outcome.ErrorText + " (" + std::to_string(Code) + ")";
    if (!Outcome.HostErrorText.empty())
        Text += ": " + Outcome.HostErrorText;
    return Text;
}

// A host error without words of its own: what PortAudio's JACK code returns
// when the server has dropped the program's client under it.
bool HostDropped(const TRunOutcome& Outcome)
{
    return Outcome.Code == paUnanticipatedHostError && Outcome.HostErrorText == "unknown error";
}

// The cause of a run that ended in an error, with its code.
void ErrorCause(const TRunOutcome& Outcome, const TJudging& Judging, TVerdict& Verdict)
{
    const std::string Stage = StageName(Outcome.Stage);
    const bool BeforeRunning = Outcome.Stage < TRunStage::Run;
    if (Outcome.Failure == TFailure::CallOverran) {
        Add(Verdict, "library_hung",
            Stage + ": the audio library did not return within " +
                Seconds(double(StreamCallBound.count()) / 1000.0));
    } else if (Judging.DiedIn && Outcome.Stage <= TRunStage::Start) {
        Verdict.ServerGone = true;
        Add(Verdict, "server_gone",
            Judging.Server + " is gone: it went away in " + DiedInName(Judging) + ", and " + Stage +
                " failed after it");
    } else if (HostDropped(Outcome)) {
        // The library's one connection to the server is gone for good: no
        // later stream can open on it.
        Verdict.Died = !BeforeRunning;
        Verdict.ServerGone = BeforeRunning;
        Add(Verdict, "dropped",
            Judging.Server + " dropped " +
                (BeforeRunning ? "this program's connection" : "the stream") + ": " + Stage +
                " failed: " + LibrarySays(Outcome, Outcome.Code));
    } else if (Outcome.Failure == TFailure::Stalled) {
        Verdict.Died = true;
        Add(Verdict, "stalled",
            "the stream stalled: no callback came for " +
                Seconds(double(StallBound.count()) / 1000.0) +
                (Outcome.Stream.End == TStreamEnd::AbortedAndClosed ? " and it was aborted"
                                                                    : ", and aborting it failed"));
    } else if (Outcome.Failure == TFailure::StoppedRunning) {
        Verdict.Died = true;
        Add(Verdict, "died", "the stream stopped running: " + Judging.Server + " went away");
    } else {
        Add(Verdict, Stage + "_failed", Stage + " failed: " + LibrarySays(Outcome, Outcome.Code));
    }
}

// The verdict of a configuration that never had a stream to run: not run,
// or refused. Returns false for one that had.
bool WithoutStream(const TRunOutcome& Outcome, const TJudging& Judging, TVerdict& Verdict)
{
    if (Outcome.Result == TRunResult::NotRun) {
        if (Judging.ServerGone)
            Add(Verdict, "server_gone", "not run: " + Judging.Server + " is gone");
        else
            Add(Verdict, "library_busy",
                "not run: a call of an earlier stream still holds the audio library");
        return true;
    }
    if (Outcome.Result != TRunResult::Unsupported)
        return false;
    if (Judging.DiedIn) {
        // A server that went away takes its devices' formats with it.
        Verdict.ServerGone = true;
        Add(Verdict, "server_gone",
            Judging.Server + " is gone: it went away in " + DiedInName(Judging) +
                ", and the format check failed after it");
        return true;
    }
    if (Judging.Refusal) {
        Add(Verdict, "unsupported", RefusalFault(*Judging.Refusal));
        return true;
    }
    std::string Fault = "format not supported";
    if (Outcome.FormatCode != paNoError)
        Fault += ": " + LibrarySays(Outcome, Outcome.FormatCode);
    else if (!Outcome.HostErrorText.empty())
        Fault += ": " + Outcome.HostErrorText;
    Add(Verdict, "unsupported", Fault);
    return true;
}

// Status flags once the stream had settled: the library's word that audio
// was lost, or made up where it was missing. A loop measures the loss
// itself, and JACK reports every xrun of its graph (even a timer waking a
// few microseconds late) to every client as an overflow and an underflow:
// with a loop the flags are told, and the loop judges.
void LateFlags(const TStreamFigures& Figures, bool LoopJudges, TVerdict& Verdict)
{
    for (int Kind : {InputOverflow, OutputUnderflow, InputUnderflow, OutputOverflow})
        if (Figures.LateFlags[Kind] > 0) {
            const std::string Flag =
                std::string(StatusFlagName(Kind)) + " in " +
                Counted(std::int64_t(Figures.LateFlags[Kind]), "callback", "callbacks");
            if (LoopJudges)
                Verdict.Notes.push_back("the library reported " + Flag);
            else
                Add(Verdict, "lost_audio", Flag);
        }
}

// What the stream did while it ran: callbacks, gaps, the audio it carried
// and its flags.
void StreamFaults(const TRunOutcome& Outcome, const TJudging& Judging, TVerdict& Verdict)
{
    const TStreamFigures& Figures = Outcome.Figures;
    const bool Started = Outcome.Result == TRunResult::Ran || Outcome.Stage >= TRunStage::Run;
    if (Started && Figures.Callbacks == 0)
        Add(Verdict, "no_callback", "no callback came");
    // A stream that failed while running has its cause named already.
    const bool FailedRunning =
        Outcome.Result == TRunResult::Error && Outcome.Stage == TRunStage::Run;
    bool Stalled = Outcome.Failure == TFailure::Stalled;
    if (Figures.LongestGap > StallGapSeconds && !FailedRunning) {
        Add(Verdict, "stalled", "the stream stalled for " + Seconds(Figures.LongestGap));
        Stalled = true;
    }
    // A stream that lost time without a gap long enough to call a stall
    // (its device or server crawled, or the program was held up) carried
    // less audio than its time, whatever its flags and its loop say.
    const double Rate = Figures.SampleRate > 0.0 ? Figures.SampleRate : 44100.0;
    const double Carried = double(Figures.Frames) / Rate;
    if (Started && Figures.Callbacks > 0 && !FailedRunning &&
        Figures.HeldSeconds >= LeastJudgedSeconds &&
        Carried < LeastCarriedShare * Figures.HeldSeconds)
        Add(Verdict, "crawled",
            "the stream carried " + Seconds(Carried, 2) + " of audio in " +
                Seconds(Figures.HeldSeconds, 2));
    LateFlags(Figures, Judging.Loopback && Outcome.Loop.has_value(), Verdict);
    if (Stalled && Judging.SeparateDevices)
        Add(Verdict, "separate_clocks",
            "the input and output are different devices and may run on separate clocks");
}

void LoopPart(const TRunOutcome& Outcome, const TJudging& Judging, TVerdict& Verdict)
{
    if (!Judging.Loopback || Outcome.Result != TRunResult::Ran)
        return;
    if (!Outcome.Loop) {
        Add(Verdict, "nothing_recorded", "nothing was recorded");
        return;
    }
    for (TLoopFault& Fault : CodedLoopFaults(*Outcome.Loop, Judging.Exact))
        Add(Verdict, std::move(Fault.Code), std::move(Fault.Text));
    if (std::string Foreign = ForeignSignalNote(*Outcome.Loop); !Foreign.empty())
        Verdict.Notes.push_back(std::move(Foreign));
}

void Silence(const TStreamFigures& Figures, TVerdict& Verdict)
{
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
}

} // namespace

const char* StatusFlagName(int Kind)
{
    static const char* const Names[StatusFlagKinds] = {"input underflow", "input overflow",
                                                       "output underflow", "output overflow",
                                                       "priming output"};
    return Kind >= 0 && Kind < StatusFlagKinds ? Names[Kind] : "";
}

std::string ServerOf(const std::string& HostApi)
{
    if (HostApi.find("JACK") != std::string::npos)
        return "the JACK server";
    return "the " + HostApi + " device or its server";
}

TVerdict Judge(const TRunOutcome& Outcome, const TJudging& Judging)
{
    TVerdict Verdict;
    if (WithoutStream(Outcome, Judging, Verdict))
        return Verdict;
    if (Outcome.Result == TRunResult::Error)
        ErrorCause(Outcome, Judging, Verdict);
    if (!Verdict.ServerGone) {
        StreamFaults(Outcome, Judging, Verdict);
        LoopPart(Outcome, Judging, Verdict);
        Silence(Outcome.Figures, Verdict);
    }
    Verdict.Worked = Verdict.Faults.empty();
    return Verdict;
}

} // namespace tandemo
