// SPDX-License-Identifier: MIT

// Whether a configuration worked, from what its run measured, and the lines
// the window's log shows for it.

#include <gtest/gtest.h>

#include <cmath>

#include "run/RunText.h"
#include "run/Verdict.h"

using namespace tandemo;

namespace {

TRunOutcome Healthy()
{
    TRunOutcome Outcome;
    Outcome.Figures.Callbacks = 1378;
    Outcome.Figures.Frames = 1378 * 64;
    Outcome.Figures.SampleRate = 44100.0;
    Outcome.Figures.InputLatency = 0.0058;
    Outcome.Figures.OutputLatency = 0.0116;
    Outcome.Figures.InputPeakDb[0] = -6.02;
    Outcome.Figures.InputPeakDb[1] = -200.0;
    Outcome.Figures.LongestGap = 0.01;
    Outcome.Figures.HeldSeconds = 2.1;
    // Flags while the stream settled do not count.
    Outcome.Figures.Flags[OutputUnderflow] = 3;
    Outcome.Figures.Flags[PrimingOutput] = 2;
    return Outcome;
}

TEST(Verdict, NamesEachCauseOfLostAudio)
{
    struct Row {
        const char* Name;
        std::function<void(TRunOutcome&)> Break;
        std::vector<std::string> Faults;
    };
    const Row Rows[] = {
        {"healthy", [](TRunOutcome&) {}, {}},
        {"overflow after start-up",
         [](TRunOutcome& O) { O.Figures.LateFlags[InputOverflow] = 12; },
         {"input overflow in 12 callbacks"}},
        {"both kinds",
         [](TRunOutcome& O) {
             O.Figures.LateFlags[OutputUnderflow] = 1;
             O.Figures.LateFlags[InputOverflow] = 2;
         },
         {"input overflow in 2 callbacks", "output underflow in 1 callback"}},
        {"priming is no loss", [](TRunOutcome& O) { O.Figures.LateFlags[PrimingOutput] = 9; }, {}},
        {"a gap",
         [](TRunOutcome& O) { O.Figures.LongestGap = 1.26; },
         {"the stream stalled for 1.3 s"}},
        {"no callback",
         [](TRunOutcome& O) {
             O.Figures.Callbacks = 0;
             O.Figures.InputPeakDb[0].reset();
             O.Figures.InputPeakDb[1].reset();
         },
         {"no callback came"}},
        {"device gone",
         [](TRunOutcome& O) {
             O.Result = TRunResult::Error;
             O.Stage = TRunStage::Run;
             O.Code = paDeviceUnavailable;
             O.Failure = TFailure::StoppedRunning;
         },
         {"the stream stopped running: its device or server went away"}},
        {"stalled, aborted",
         [](TRunOutcome& O) {
             O.Result = TRunResult::Error;
             O.Stage = TRunStage::Run;
             O.Code = paTimedOut;
             O.Failure = TFailure::Stalled;
             O.Stream.End = TStreamEnd::AbortedAndClosed;
             O.Figures.LongestGap = 2.4;
         },
         {"the stream stalled: no callback came for 2.0 s and it was aborted"}},
        {"stalled, abort failed",
         [](TRunOutcome& O) {
             O.Result = TRunResult::Error;
             O.Stage = TRunStage::Run;
             O.Code = paTimedOut;
             O.Failure = TFailure::Stalled;
             O.Stream.End = TStreamEnd::LeftOpenGone;
         },
         {"the stream stalled: no callback came for 2.0 s, and aborting it failed"}},
        {"is-active never answered",
         [](TRunOutcome& O) {
             O.Result = TRunResult::Error;
             O.Stage = TRunStage::Run;
             O.Code = paTimedOut;
             O.Failure = TFailure::CallOverran;
         },
         {"run: the audio library did not return within 4.0 s"}},
        {"stop failed",
         [](TRunOutcome& O) {
             O.Result = TRunResult::Error;
             O.Stage = TRunStage::Stop;
             O.Code = paInternalError;
             O.ErrorText = "Internal PortAudio error";
             O.Failure = TFailure::CallFailed;
         },
         {"stop failed: Internal PortAudio error (-9986)"}},
        {"not run",
         [](TRunOutcome& O) { O.Result = TRunResult::NotRun; },
         {"not run: a call of an earlier stream still holds the audio library"}},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        TRunOutcome Outcome = Healthy();
        R.Break(Outcome);
        const TVerdict Verdict = Judge(Outcome, {});
        EXPECT_EQ(Verdict.Faults, R.Faults);
        EXPECT_EQ(Verdict.Worked, R.Faults.empty());
    }
}

// With a loop, what came back judges the loss: the library's flags (JACK
// flags every xrun of its graph) are told as notes.
TEST(Verdict, WithALoopTheLoopJudgesLossAndFlagsAreNotes)
{
    TRunOutcome Outcome = Healthy();
    Outcome.Figures.LateFlags[InputOverflow] = 4;
    Outcome.Loop = TLoopResult{};
    Outcome.Loop->Channels[0].From = 0;
    Outcome.Loop->Channels[1].From = 1;
    TJudging Loop;
    Loop.Loopback = true;
    const TVerdict Clean = Judge(Outcome, Loop);
    EXPECT_TRUE(Clean.Worked);
    EXPECT_EQ(Clean.Notes,
              std::vector<std::string>{"the library reported input overflow in 4 callbacks"});

    Outcome.Loop->LostFrames = 1152;
    Outcome.Loop->LostStretches = 6;
    const TVerdict Lost = Judge(Outcome, Loop);
    EXPECT_FALSE(Lost.Worked);
    EXPECT_EQ(Lost.Faults, std::vector<std::string>{"1152 frames lost in 6 stretches"});
}

TEST(Verdict, SilenceAtTheInputIsANoteNotAFault)
{
    TRunOutcome Outcome = Healthy();
    Outcome.Figures.InputPeakDb[0] = -INFINITY;
    Outcome.Figures.InputPeakDb[1] = -95.0;
    const TVerdict Verdict = Judge(Outcome, {});
    EXPECT_TRUE(Verdict.Worked);
    EXPECT_TRUE(Verdict.SilentInput);
    EXPECT_EQ(Verdict.Notes, std::vector<std::string>{"the input heard only silence"});
    // One channel above the floor is no silence.
    Outcome.Figures.InputPeakDb[1] = -80.0;
    EXPECT_FALSE(Judge(Outcome, {}).SilentInput);
}

TEST(RunText, TheMeasuredLineAndTheWarningLine)
{
    EXPECT_EQ(MeasuredLine(Healthy()),
              " measured:\t2.0 s\t1378 callbacks\t0 glitches\tinput -6.0 / "
              "silence dBFS\tlatency 5.8 / 11.6 ms");

    TVerdict Worked;
    Worked.Worked = true;
    TVerdict Silent = Worked;
    Silent.SilentInput = true;
    TVerdict Lost;
    EXPECT_EQ(WarningLine({{0, Worked}, {1, Worked}}), std::nullopt);
    EXPECT_EQ(WarningLine({{0, Silent}, {1, Silent}, {2, Worked}}),
              std::optional<std::string>("** Only silence came in on configurations 0, 1 **"));
    EXPECT_EQ(
        WarningLine({{0, Worked}, {1, Lost}, {3, Silent}}),
        std::optional<std::string>(
            "** Audio was lost in configuration 1; only silence came in on configuration 3 **"));
}

} // namespace
