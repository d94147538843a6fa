// SPDX-License-Identifier: MIT

// The check's report as text: what the window's log holds for a Test, and
// under each configuration what was measured and the verdict.

#include "cli/CheckReport.h"

#include "run/Verdict.h"
#include "Tandemomain/TestLog.h"
#include "text/Number.h"

namespace tandemo {

namespace {

// Turns the results of a check into plain text lines and writes them to a stream. The report has
// three pieces: a head with library version and devices, a block for each configuration, and a
// tail with the overall verdict. They are separate functions so that a caller can write each block
// as its run ends; WriteCheckText puts out all three for a finished report. The helpers first
// build strings and lists of lines, and WriteLines then sends a whole list to the stream.
std::string LatencyText(const std::optional<double>& Seconds, double SampleRate)
{
    // Seconds must hold a value here, as neither it nor the frame count is tested. A latency of
    // 0.0125 s reads as 12.50 ms.
    return std::to_string(*LatencyFrames(Seconds, SampleRate)) + " frames (" +
           Fixed(*Seconds * 1000.0, 2) + " ms)";
}

std::string DbText(const std::optional<double>& Db)
{
    // Nothing measured and silence are kept apart: "-" means there is no figure, "silence" a
    // figure below the floor. A level exactly at the floor is still printed as a number.
    if (!Db)
        return "-";
    if (*Db < SilenceFloorDb)
        return "silence";
    return Fixed(*Db, 1) + " dBFS";
}

std::string ResultText(const TRunOutcome& Outcome)
{
    switch (Outcome.Result) {
    case TRunResult::Ran:
        return "ran";
    case TRunResult::Unsupported:
        return "format not supported";
    case TRunResult::NotRun:
        return "not run";
    // Leaves the switch for the return below, which alone needs the code, the error text and the
    // stage.
    case TRunResult::Error:
        break;
    }
    return "error " + std::to_string(Outcome.Code) + " (" + Outcome.ErrorText + ") at " +
           StageName(Outcome.Stage);
}

// "input underflow 0, input overflow 3, …" for one set of counts.
std::string FlagCounts(const std::uint64_t (&Counts)[StatusFlagKinds])
{
    // Kinds with a count of zero are listed too, so the line has the same entries in the same
    // order for each run.
    std::vector<std::string> Parts;
    for (int Kind = 0; Kind < StatusFlagKinds; ++Kind)
        Parts.push_back(std::string(StatusFlagName(Kind)) + " " + std::to_string(Counts[Kind]));
    return Joined(Parts, ", ");
}

// The input peaks; with the exact loop's sample patterns, which are played
// as floats of 2 to 4, why a peak stands above 0 dBFS.
std::string PeakLine(const TStreamFigures& Figures, bool ExactLoop)
{
    // A missing peak keeps its place as "-", so the entries stay in the order of InputPeakDb.
    std::vector<std::string> Peaks;
    bool AboveFullScale = false;
    for (const std::optional<double>& Peak : Figures.InputPeakDb) {
        Peaks.push_back(DbText(Peak));
        // An empty peak does not count, nor does one of exactly 0 dBFS. A float of 2 lies near 6
        // dBFS and one of 4 near 12, so the exact patterns do.
        AboveFullScale = AboveFullScale || (Peak && *Peak > 0.0);
    }
    std::string Line = "  input peak: " + Joined(Peaks, ", ");
    if (ExactLoop && AboveFullScale)
        Line += " (the sample patterns are floats of 2 to 4, above 0 dBFS, which only a "
                "digital loop brings back)";
    return Line;
}

// "50% 1.45 ms (1.00 periods), 99% …, max …, 1377 intervals".
std::string IntervalLine(const std::optional<TIntervalSpread>& Spread)
{
    std::string Line = "  callback interval: ";
    // The spread is empty when there were too few callbacks to measure an interval; it must be
    // tested before the figures below are read.
    if (!Spread)
        return Line + "fewer than two callbacks after start-up";
    const auto Figure = [](const char* Name, double Ms, double Periods) {
        return std::string(Name) + " " + Fixed(Ms, 2) + " ms (" + Fixed(Periods, 2) + " periods)";
    };
    return Line + Joined({Figure("50%", Spread->P50Ms, Spread->P50Periods),
                          Figure("99%", Spread->P99Ms, Spread->P99Periods),
                          Figure("max", Spread->MaxMs, Spread->MaxPeriods),
                          Counted(std::int64_t(Spread->Count), "interval", "intervals")},
                         ", ");
}

std::string CpuLoadLine(const std::optional<double>& Load)
{
    // Load is a fraction of one: 0.123 is printed as 12.3 %.
    return "  stream CPU load: " +
           (Load ? Fixed(*Load * 100.0, 1) + " %" : std::string("not reported"));
}

void AddLoopLines(TLines& Lines, const TLoopResult& Loop)
{
    // The loop's own report comes as lines, each ending in a new line.
    const std::string Text = LoopResultText(Loop);
    // End is set in the condition and Start moves past each new line, so "a\nb\n" gives "a" and
    // "b". Text after the last new line would be dropped, and an empty text adds nothing.
    for (std::size_t Start = 0, End; (End = Text.find('\n', Start)) != std::string::npos;
         Start = End + 1)
        Lines.push_back(Text.substr(Start, End - Start));
}

TLines MeasuredLines(const TConfigurationReport& Configuration, bool Exact)
{
    const TRunOutcome& Outcome = Configuration.Outcome;
    const TStreamFigures& Figures = Outcome.Figures;
    const TVerdict& Verdict = Configuration.Verdict;
    TLines Lines{"  result: " + ResultText(Outcome)};
    if (Configuration.Interrupted)
        Lines.push_back("  interrupted: the check was stopped after " +
                        Fixed(Figures.HeldSeconds, 2) + " s of running");
    if (!Outcome.HostErrorText.empty())
        Lines.push_back("  host error: " + Outcome.HostErrorText);
    // Without a run there are no figures to show, so the block ends with the faults. A run that
    // ended in an error goes on, and shows what was measured up to then.
    if (Outcome.Result == TRunResult::Unsupported || Outcome.Result == TRunResult::NotRun) {
        Lines.push_back("  verdict: failed: " + Joined(Verdict.Faults, "; "));
        return Lines;
    }
    if (Figures.InputLatency)
        Lines.push_back("  latency: input " +
                        LatencyText(Figures.InputLatency, Figures.SampleRate) + ", output " +
                        LatencyText(Figures.OutputLatency, Figures.SampleRate));
    Lines.push_back("  callbacks: " + std::to_string(Figures.Callbacks) + ", frames " +
                    std::to_string(Figures.Frames));
    Lines.push_back("  status flags: " + FlagCounts(Figures.Flags));
    Lines.push_back("  after start-up: " + FlagCounts(Figures.LateFlags));
    // The remark on loud peaks needs a loop result as well as the exact option, so a run that has
    // no loop result does not get it.
    Lines.push_back(PeakLine(Figures, Exact && Outcome.Loop.has_value()));
    Lines.push_back("  longest gap between callbacks: " + Fixed(Figures.LongestGap, 3) + " s");
    Lines.push_back(IntervalLine(Figures.CallbackInterval));
    Lines.push_back(CpuLoadLine(Figures.CpuLoad));
    Lines.push_back(std::string("  stream clock: ") +
                    (Figures.ClockAdvanced ? "advanced" : "did not advance"));
    if (Outcome.Loop)
        AddLoopLines(Lines, *Outcome.Loop);
    Lines.push_back(Verdict.Worked ? "  verdict: worked"
                                   : "  verdict: failed: " + Joined(Verdict.Faults, "; "));
    // Notes are written whether the verdict is worked or failed.
    for (const std::string& Note : Verdict.Notes)
        Lines.push_back("  note: " + Note);
    return Lines;
}

// The window's settings block, and under it the names its numbers stand
// for: the log's lines are the window's, the names the command line's own.
TLines SelectionLines(const TAudioSystem& System, const TDeviceChoice& Devices)
{
    // The names go in at position 3, so the block must come with at least three lines, and its
    // closing rule must be the fourth for the names to stand above it.
    TLines Lines = TestLog::SelectionLines(Devices.HostApi, Devices.Input, Devices.Output);
    const TLines Names = {
        "  host API " + Named(Devices.HostApi, HostApiName(System, Devices.HostApi)),
        "  input device " + Named(Devices.Input, DeviceName(System, Devices.Input)),
        "  output device " + Named(Devices.Output, DeviceName(System, Devices.Output))};
    // Before the rule that closes the block.
    Lines.insert(Lines.begin() + 3, Names.begin(), Names.end());
    return Lines;
}

void WriteLines(const TLines& Lines, std::ostream& Out)
{
    // The lines end in '\n' and nothing is flushed here; a caller that wants a block seen at once
    // flushes the stream itself.
    for (const std::string& Line : Lines)
        Out << Line << '\n';
}

} // namespace

void WriteCheckTextHead(const TAudioSystem& System, const TDeviceChoice& Devices, std::ostream& Out)
{
    TLines Lines = TestLog::VersionLines(System.VersionText.c_str(), System.Version);
    for (const TLines& Part :
         {SelectionLines(System, Devices), TestLog::HeaderLines(Devices.Input, Devices.Output)})
        Lines.insert(Lines.end(), Part.begin(), Part.end());
    WriteLines(Lines, Out);
}

void WriteConfigurationText(const TConfigurationReport& Configuration, bool Exact,
                            std::ostream& Out)
{
    // A copy, so that the measured lines and the rule are added to the output and not to the
    // caller's report.
    TLines Lines = Configuration.Lines;
    const TLines Measured = MeasuredLines(Configuration, Exact);
    Lines.insert(Lines.end(), Measured.begin(), Measured.end());
    Lines.push_back(TestLog::RuleLine);
    WriteLines(Lines, Out);
}

void WriteCheckTextTail(const TCheckReport& Report, std::ostream& Out)
{
    // The completion line stands only in a check that passed, while the verdict below is written
    // in both cases.
    if (CheckPassed(Report))
        Out << '\n' << TestLog::CompletionLine << '\n';
    Out << '\n' << Verdict(Report) << '\n';
}

void WriteCheckText(const TCheckReport& Report, std::ostream& Out)
{
    WriteCheckTextHead(Report.System, Report.Devices, Out);
    for (const TConfigurationReport& Configuration : Report.Configurations)
        WriteConfigurationText(Configuration, Report.Exact, Out);
    WriteCheckTextTail(Report, Out);
}

} // namespace tandemo
