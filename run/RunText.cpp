// SPDX-License-Identifier: MIT

#include "run/RunText.h"

#include "Tandemomain/TestPlan.h"
#include "text/Number.h"

namespace tandemo {

namespace {

// Words a run's figures and the verdicts on several runs as single lines of text. MeasuredLine
// formats one outcome through the small helpers and Glitches, while WarningLine gathers failed and
// silent runs into one sentence list. This constant sets how many input peaks a measured line
// shows.
constexpr int WindowPeakChannels = TestConfigurations[0].InputChannels;
// Keeps the peak loop in MeasuredLine within the channels that are measured.
static_assert(WindowPeakChannels <= MeasuredChannels);

std::string Peak(const std::optional<double>& Db)
{
    if (!Db)
        return "-";
    // A peak exactly at the floor is still printed as a number.
    return *Db < SilenceFloorDb ? "silence" : Fixed(*Db, 1);
}

std::string Latency(const std::optional<double>& Seconds)
{
    return Seconds ? Fixed(*Seconds * 1000.0, 1) : "-";
}

// "configuration 1" or "configurations 0, 2".
std::string Numbers(const std::vector<std::uint32_t>& List)
{
    std::string Text = List.size() == 1 ? "configuration " : "configurations ";
    for (std::size_t I = 0; I < List.size(); ++I)
        Text += (I > 0 ? ", " : "") + std::to_string(List[I]);
    return Text;
}

} // namespace

std::uint64_t Glitches(const TStreamFigures& Figures)
{
    std::uint64_t Count = 0;
    // Sums over the kinds, so a callback counted under two of them adds 2.
    for (int Kind : {InputUnderflow, InputOverflow, OutputUnderflow, OutputOverflow})
        Count += Figures.LateFlags[Kind];
    return Count;
}

std::string MeasuredLine(const TRunOutcome& Outcome)
{
    const TStreamFigures& Figures = Outcome.Figures;
    // Without a known sample rate, 44100 stands in so that the division is never by zero: 441000
    // frames then read as 10.0 s.
    const double Rate = Figures.SampleRate > 0.0 ? Figures.SampleRate : 44100.0;
    std::string Line = " measured:\t" + Fixed(double(Figures.Frames) / Rate, 1) + " s\t" +
                       std::to_string(Figures.Callbacks) + " callbacks\t" +
                       std::to_string(Glitches(Figures)) + " glitches\tinput ";
    // The window's Test has two input channels; its line shows those two.
    for (int Channel = 0; Channel < WindowPeakChannels; ++Channel)
        Line += (Channel > 0 ? " / " : "") + Peak(Figures.InputPeakDb[Channel]);
    Line += " dBFS\tlatency " + Latency(Figures.InputLatency) + " / " +
            Latency(Figures.OutputLatency) + " ms";
    return Line;
}

std::optional<std::string> WarningLine(const std::vector<TJudgedRun>& Runs)
{
    std::vector<std::string> Sentences;
    std::vector<std::uint32_t> Silent;
    for (const TJudgedRun& Run : Runs) {
        // A failed run is left out of the silence sentence even if its input was silent, so each
        // run is mentioned at most once.
        if (!Run.Verdict.Worked)
            Sentences.push_back("Configuration " + std::to_string(Run.Number) +
                                " failed: " + Joined(Run.Verdict.Faults, "; "));
        else if (Run.Verdict.SilentInput)
            Silent.push_back(Run.Number);
    }
    // Comes after the loop, so the silence sentence follows the failures, whatever the order of
    // the runs.
    if (!Silent.empty())
        Sentences.push_back("Only silence came in on " + Numbers(Silent));
    if (Sentences.empty())
        return std::nullopt;
    return "** " + Joined(Sentences, ". ") + " **";
}

} // namespace tandemo
