// SPDX-License-Identifier: MIT

#include "run/SweepRun.h"

#include <algorithm>
#include <bit>

#include "Tandemomain/TestPlan.h"
#include "text/Number.h"

namespace tandemo {

namespace {

// Copies by value all that it keeps, so a step holds nothing of the configuration report it was
// made from.
TSweepStep StepOf(const TConfigurationReport& Configuration, std::size_t Index)
{
    const TRunOutcome& Outcome = Configuration.Outcome;
    const TStreamFigures& Figures = Outcome.Figures;
    TSweepStep Step;
    Step.Index = Index;
    Step.Rate = Configuration.SampleRate;
    Step.Frames = Configuration.Setup.FramesPerCallback;
    Step.Layout = Configuration.Number;
    Step.Result = Outcome.Result;
    Step.Worked = Configuration.Verdict.Worked;
    Step.Faults = Configuration.Verdict.Faults;
    Step.FaultCodes = Configuration.Verdict.FaultCodes;
    Step.Interrupted = Configuration.Interrupted;
    Step.Callbacks = Figures.Callbacks;
    Step.FramesCarried = Figures.Frames;
    std::copy(std::begin(Figures.LateFlags), std::end(Figures.LateFlags), Step.LateFlags);
    Step.Glitches = GlitchesOf(Figures.LateFlags);
    Step.LongestGap = Figures.LongestGap;
    Step.CallbackInterval = Figures.CallbackInterval;
    Step.CpuLoad = Figures.CpuLoad;
    // A latency no device has is unknown, as in the check's report.
    Step.InputLatency = ReportedLatency(Figures.InputLatency);
    Step.OutputLatency = ReportedLatency(Figures.OutputLatency);
    // Without a loop MeasuredFrames stays empty while the lost and inserted frames stay 0, so
    // those zeros mean something only when MeasuredFrames is set.
    if (Outcome.Loop) {
        Step.MeasuredFrames = Outcome.Loop->DelayFrames();
        Step.LostFrames = Outcome.Loop->LostFrames;
        Step.InsertedFrames = Outcome.Loop->InsertedFrames;
    }
    return Step;
}

bool HasCode(const TSweepStep& Step, std::string_view Code)
{
    return std::find(Step.FaultCodes.begin(), Step.FaultCodes.end(), Code) != Step.FaultCodes.end();
}

} // namespace

std::optional<double> TSweepStep::ReportedSeconds() const
{
    // One latency alone would pass for a round trip that is too short, so both must be known.
    if (!InputLatency || !OutputLatency)
        return std::nullopt;
    return *InputLatency + *OutputLatency;
}

std::optional<double> TSweepStep::MeasuredSeconds() const
{
    // The rate is tested before it divides. 480 frames measured at 48000 Hz give 0.01 s.
    if (!MeasuredFrames || Rate <= 0.0)
        return std::nullopt;
    return double(*MeasuredFrames) / Rate;
}

std::vector<std::int32_t> DefaultSweepFrames()
{
    std::vector<std::int32_t> Frames;
    // Doubling from 16 up to and including 4096 gives nine sizes.
    for (std::int32_t Size = 16; Size <= 4096; Size *= 2)
        Frames.push_back(Size);
    return Frames;
}

std::vector<double> SweepRates(const TAudioSystem& System, const TSweepOptions& Options)
{
    std::vector<double> Rates;
    TCheckOptions Check = Options.Check;
    for (const std::optional<double>& Given : Options.Rates) {
        Check.Stream.SampleRate = Given;
        const double Rate = RateFor(System, Check);
        // Compared after RateFor has settled the rate, so a default that comes out at 48000 and a
        // 48000 asked for by number make one entry.
        if (std::find(Rates.begin(), Rates.end(), Rate) == Rates.end())
            Rates.push_back(Rate);
    }
    // Reached only when no rates were given, as the first one given is always added.
    if (Rates.empty())
        Rates.push_back(TestSampleRate);
    return Rates;
}

TSweepReport PlanSweep(const TAudioSystem& System, const TSweepOptions& Options)
{
    TSweepReport Report;
    Report.System = System;
    Report.Devices = Options.Check.Devices;
    Report.Stream = Options.Check.Stream;
    Report.Rates = SweepRates(System, Options);
    // Each buffer size once, in the order given.
    for (const std::int32_t Frames : Options.Frames.empty() ? DefaultSweepFrames() : Options.Frames)
        if (std::find(Report.Frames.begin(), Report.Frames.end(), Frames) == Report.Frames.end())
            Report.Frames.push_back(Frames);
    Report.Seconds = Options.Check.Seconds;
    Report.Loopback = Options.Check.Loopback;
    Report.Exact = Options.Check.Exact;
    // Counted from the lists without repeats: 2 rates, 9 sizes and 3 layouts plan 54 steps. A
    // sweep that ends early leaves fewer in Steps.
    Report.Planned =
        Report.Rates.size() * Report.Frames.size() * LayoutsOf(Options.Check.Stream).size();
    return Report;
}

TSweepReport RunSweep(const TAudioSystem& System, const TSweepOptions& Options)
{
    TSweepReport Report = PlanSweep(System, Options);
    const std::vector<int> Layouts = LayoutsOf(Options.Check.Stream);

    const auto Interrupted = [&Options] {
        return Options.Check.Interrupted && Options.Check.Interrupted();
    };
    // One runner serves the whole sweep, since ServerGone() and EndAtOnce() are asked of it across
    // steps.
    TCheckSteps Steps(System, Options.Check);
    TStreamChoice Stream = Options.Check.Stream;
    for (const double Rate : Report.Rates) {
        Stream.SampleRate = Rate;
        for (const std::int32_t Frames : Report.Frames) {
            Stream.FramesPerBuffer = Frames;
            for (const int Layout : Layouts) {
                // The break leaves only the layout loop. The outer loops still turn, but each pass
                // ends here at once, so nothing more runs after End has changed.
                if (Report.End != TSweepEnd::Done)
                    break;
                // Asked before Starting is called, so that no step is announced that will not run.
                if (Interrupted()) {
                    Report.End = TSweepEnd::Interrupted;
                    break;
                }
                // Taken before the step is added, so it equals the step's place in Steps. The
                // label given to the runner counts from 1 instead.
                const std::size_t Index = Report.Steps.size();
                if (Options.Starting)
                    Options.Starting(Index, Rate, Frames, Layout);
                Report.Steps.push_back(StepOf(Steps.Run(Stream, Rate, std::uint32_t(Layout),
                                                        "step " + std::to_string(Index + 1) + " (" +
                                                            std::to_string(Frames) + " frames at " +
                                                            Short(Rate) + " Hz)"),
                                              Index));
                // This reference holds only until the next push_back, which may move the steps; it
                // is not kept beyond this pass.
                const TSweepStep& Step = Report.Steps.back();
                // The step is handed out before End is decided, so the one that ends the sweep is
                // told as well.
                if (Options.Done)
                    Options.Done(Step);
                // A stuck call holds the library: no later stream can run.
                // A server gone takes every later stream with it.
                if (HasCode(Step, "library_hung") || HasCode(Step, "library_busy"))
                    Report.End = TSweepEnd::LibraryHung;
                else if (Steps.ServerGone())
                    Report.End = TSweepEnd::ServerGone;
                else if (Interrupted())
                    Report.End = TSweepEnd::Interrupted;
            }
        }
    }
    // Judged from the steps that ran, even when the sweep was cut short: a buffer size finished
    // before the end can still be the answer.
    Report.Answer = SweepAnswer(Report.Steps, Options.Check.Stream.Layouts);
    Report.EndAtOnce = Steps.EndAtOnce();
    return Report;
}

std::optional<TSweepAnswer> SweepAnswer(const std::vector<TSweepStep>& Steps, unsigned Layouts)
{
    const int LayoutCount = std::popcount(Layouts & TStreamChoice::AllLayouts);
    std::optional<TSweepAnswer> Best;
    for (const TSweepStep& First : Steps) {
        // Each buffer and rate once, from the first of its steps.
        const auto Same = [&First](const TSweepStep& Other) {
            return Other.Rate == First.Rate && Other.Frames == First.Frames;
        };
        // Compares addresses, not values: with three layouts at 64 frames and one rate, only the
        // first of the three steps goes on to be judged.
        if (&*std::find_if(Steps.begin(), Steps.end(), Same) != &First)
            continue;
        // Clean when every chosen layout ran there and none of its steps
        // failed.
        unsigned Covered = 0;
        bool AllWorked = true;
        for (const TSweepStep& Step : Steps)
            if (Same(Step)) {
                // Each layout sets its own bit. With layouts 0 and 2 chosen (mask 5), a sweep that
                // stopped after layout 0 covers one of two, and the size is passed over below.
                Covered |= 1u << Step.Layout;
                AllWorked = AllWorked && Step.Worked;
            }
        if (!AllWorked || std::popcount(Covered & Layouts) < LayoutCount)
            continue;
        // Frames count before time: 64 frames at 44100 Hz (1.45 ms) beat 128 at 192000 Hz (0.67
        // ms). The rate decides only between equal sizes.
        const bool Better = !Best || First.Frames < Best->Frames ||
                            (First.Frames == Best->Frames && First.Rate > Best->Rate);
        if (Better)
            Best = TSweepAnswer{First.Rate, First.Frames, First.ReportedSeconds(),
                                First.MeasuredSeconds()};
    }
    return Best;
}

bool SweepPassed(const TSweepReport& Report)
{
    // A sweep ended by a lost server or a hung library still passes if a clean buffer was found
    // before that.
    return Report.Answer.has_value() && Report.End != TSweepEnd::Interrupted;
}

} // namespace tandemo
