// SPDX-License-Identifier: MIT

// The sweep's report as text: what runs, then a table with a row for each
// step as soon as it ends, its columns aligned, and last the answer.

#include "cli/SweepReport.h"

#include <array>

#include "cli/CheckReport.h"
#include "text/Number.h"

namespace tandemo {

namespace {

// A column of the table: its heading and width; the cells are right-aligned
// under it, the last column (why a step failed) is left as long as it is.
struct TColumn {
    const char* Heading;
    // A least width: a longer cell is kept whole and pushes the rest of its row to the right.
    std::size_t Width;
};

// The callback interval's 50th and 99th percentile and its longest, and
// the library's CPU load, after the callbacks and glitches.
constexpr std::array<TColumn, 11> StepColumns = {{{"rate Hz", 7},
                                                  {"frames", 6},
                                                  {"layout", 6},
                                                  {"result", 7},
                                                  {"callbacks", 9},
                                                  {"glitches", 8},
                                                  {"p50 ms", 6},
                                                  {"p99 ms", 6},
                                                  {"max ms", 6},
                                                  {"cpu %", 5},
                                                  {"reported ms", 11}}};
// These follow StepColumns on the same line, and only in a sweep with a loop.
constexpr std::array<TColumn, 2> LoopColumns = {{{"measured ms", 11}, {"lost", 6}}};

std::string Padded(const std::string& Cell, std::size_t Width)
{
    // "clean" in a column of 7 gets two spaces in front. The test also keeps the unsigned
    // subtraction from going below zero.
    return Cell.size() >= Width ? Cell : std::string(Width - Cell.size(), ' ') + Cell;
}

std::string MsText(const std::optional<double>& Seconds)
{
    // The dash tells a missing figure from a latency of 0.0.
    return Seconds ? Fixed(*Seconds * 1000.0, 1) : "-";
}

std::string ResultWord(const TSweepStep& Step)
{
    // Worked is asked before Result, because a stream can have run to its end and still not count
    // as clean; such a step falls through to "failed".
    if (Step.Worked)
        return "clean";
    switch (Step.Result) {
    case TRunResult::Unsupported:
        return "refused";
    case TRunResult::NotRun:
        return "not run";
    case TRunResult::Ran:
    case TRunResult::Error:
        break;
    }
    return "failed";
}

// Both arrays share N, so a row with more cells than its table has columns does not compile.
template <std::size_t N>
void Row(const std::array<TColumn, N>& Columns, const std::array<std::string, N>& Cells,
         std::string& Line)
{
    // The gap depends on whether Line is empty, not on the column number. A second call with the
    // same Line therefore continues the row, which is how the loop's columns are joined on.
    for (std::size_t Column = 0; Column < N; ++Column)
        Line += (Line.empty() ? "" : "  ") + Padded(Cells[Column], Columns[Column].Width);
}

template <std::size_t N> std::array<std::string, N> Headings(const std::array<TColumn, N>& Columns)
{
    std::array<std::string, N> Cells;
    for (std::size_t Column = 0; Column < N; ++Column)
        Cells[Column] = Columns[Column].Heading;
    return Cells;
}

std::string Listed(const std::vector<std::int32_t>& Frames)
{
    std::vector<std::string> Parts;
    for (const std::int32_t Size : Frames)
        Parts.push_back(std::to_string(Size));
    return Joined(Parts, ", ");
}

std::string Listed(const std::vector<double>& Rates)
{
    std::vector<std::string> Parts;
    for (const double Rate : Rates)
        Parts.push_back(Short(Rate));
    return Joined(Parts, ", ");
}

} // namespace

std::string SweepEndText(const TSweepReport& Report)
{
    // With 12 steps planned and 5 recorded this reads "7 of 12 steps not run". A step counts as
    // run here once it is in Report.Steps, whatever its result.
    const std::string Left = std::to_string(Report.Planned - Report.Steps.size()) + " of " +
                             std::to_string(Report.Planned) + " steps not run";
    switch (Report.End) {
    case TSweepEnd::Done:
        // WriteSweepTextTail takes the empty text to mean that there is no line to write.
        return {};
    case TSweepEnd::Interrupted:
        return "the sweep was interrupted: " + Left;
    case TSweepEnd::ServerGone:
        return "the sweep stopped: the devices' server is gone, and no stream is tried on it: " +
               Left;
    case TSweepEnd::LibraryHung:
        return "the sweep stopped: a call of the audio library did not return and still holds "
               "it: " +
               Left;
    }
    // Reached only with a value that none of the cases names.
    return {};
}

std::string SweepVerdict(const TSweepReport& Report)
{
    // Without an answer the wording follows the number of recorded steps: none, exactly one, or
    // several.
    if (!Report.Answer) {
        const std::size_t Ran = Report.Steps.size();
        if (Ran < 2)
            return Ran == 0 ? "no buffer ran clean: no step ran"
                            : "no buffer ran clean: its one step did not work";
        return "no buffer ran clean: none of " + std::to_string(Ran) + " steps worked";
    }
    const TSweepAnswer& Answer = *Report.Answer;
    std::string Line = "lowest buffer that ran clean: " + Frames(Answer.Frames) + " at " +
                       Short(Answer.Rate) + " Hz";
    // Either figure may be absent. 0.0073 s measured and 0.0058 s reported give "7.3 ms measured,
    // 5.8 ms reported"; with neither, the round trip is not mentioned at all.
    std::vector<std::string> RoundTrip;
    if (Answer.MeasuredSeconds)
        RoundTrip.push_back(Fixed(*Answer.MeasuredSeconds * 1000.0, 1) + " ms measured");
    if (Answer.ReportedSeconds)
        RoundTrip.push_back(Fixed(*Answer.ReportedSeconds * 1000.0, 1) + " ms reported");
    if (!RoundTrip.empty())
        Line += ", round trip " + Joined(RoundTrip, ", ");
    return Line;
}

void WriteSweepTextHead(const TSweepReport& Plan, std::ostream& Out)
{
    // Only the plan is read here, not Steps or Answer, so the head can be written before the first
    // step has run.
    const TAudioSystem& System = Plan.System;
    const TDeviceChoice& Devices = Plan.Devices;
    const TStreamChoice& Stream = Plan.Stream;
    std::vector<std::string> Layouts;
    for (const int Layout : LayoutsOf(Stream))
        Layouts.push_back(LayoutName(Layout));
    Out << "Tandemo sweep, " << System.VersionText << '\n'
        << "  host API " << Named(Devices.HostApi, HostApiName(System, Devices.HostApi)) << '\n'
        << "  input device " << Named(Devices.Input, DeviceName(System, Devices.Input)) << '\n'
        << "  output device " << Named(Devices.Output, DeviceName(System, Devices.Output)) << '\n'
        << "  " << Stream.InputChannels << " in, " << Stream.OutputChannels << " out, "
        << FormatName(Stream.Format) << ", latency " << LatencyName(Stream.Latency) << ", layout "
        << Joined(Layouts, ", ") << (Plan.Loopback ? (Plan.Exact ? ", exact loop" : ", loop") : "")
        << '\n'
        << "  rates (Hz): " << Listed(Plan.Rates) << '\n'
        << "  buffer sizes (frames): " << Listed(Plan.Frames) << '\n'
        << "  " << Counted(std::int64_t(Plan.Planned), "step", "steps") << " of "
        << Short(Plan.Seconds) << " s\n\n";
    // The headings go through the same Row and the same widths as the cells, which keeps the two
    // aligned.
    std::string Line;
    Row(StepColumns, Headings(StepColumns), Line);
    // Plan.Loopback must agree with the Loopback given to WriteSweepTextRow, or the rows and the
    // heading differ in their columns.
    if (Plan.Loopback)
        Row(LoopColumns, Headings(LoopColumns), Line);
    // "why not" stands outside the column arrays, as its text has no fixed width.
    Out << Line << "  why not\n";
}

void WriteSweepTextRow(const TSweepStep& Step, bool Loopback, std::ostream& Out)
{
    // A step that ended in an error after some callbacks still shows its counts; one that never
    // got a callback and did not run shows dashes instead of zeros.
    const bool Ran = Step.Result == TRunResult::Ran || Step.Callbacks > 0;
    const std::optional<TIntervalSpread>& Interval = Step.CallbackInterval;
    std::string Line;
    // The cells must stand in the order of StepColumns: nothing checks that a value is under its
    // own heading. The load is a fraction, so 0.123 becomes 12.3.
    Row(StepColumns,
        {Short(Step.Rate), std::to_string(Step.Frames), LayoutName(Step.Layout), ResultWord(Step),
         Ran ? std::to_string(Step.Callbacks) : "-", Ran ? std::to_string(Step.Glitches) : "-",
         Interval ? Fixed(Interval->P50Ms, 2) : "-", Interval ? Fixed(Interval->P99Ms, 2) : "-",
         Interval ? Fixed(Interval->MaxMs, 2) : "-",
         Step.CpuLoad ? Fixed(*Step.CpuLoad * 100.0, 1) : "-", MsText(Step.ReportedSeconds())},
        Line);
    // Lost frames mean something only once the loop was measured, so without a measurement the
    // cell is a dash and not 0.
    if (Loopback)
        Row(LoopColumns,
            {MsText(Step.MeasuredSeconds()),
             Step.MeasuredFrames ? std::to_string(Step.LostFrames) : "-"},
            Line);
    // The faults come last because their length would push any column after them out of line.
    if (!Step.Worked)
        Line += "  " + Joined(Step.Faults, "; ");
    Out << Line << '\n';
}

void WriteSweepTextTail(const TSweepReport& Report, std::ostream& Out)
{
    Out << '\n';
    // The reason for an early end goes before the verdict, which then speaks only for the steps
    // that were recorded.
    if (const std::string End = SweepEndText(Report); !End.empty())
        Out << End << '\n';
    Out << SweepVerdict(Report) << '\n';
}

} // namespace tandemo
