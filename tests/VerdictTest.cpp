// SPDX-License-Identifier: MIT

// Whether a configuration worked, from what its run measured, and the lines
// the window's log shows for it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "fakepa/FakePortAudio.h"
#include "run/CheckRun.h"
#include "run/RunText.h"
#include "run/Verdict.h"

using namespace tandemo;

namespace {

// Feeds made-up run outcomes to Judge and compares the faults, codes and notes it returns, then
// checks the log lines built from such results. Healthy is the common starting point: 1378
// callbacks of 64 frames, 88192 frames or 2.0 s at 44100 Hz, held for 2.1 s and judged as worked.
// Tests change a fresh copy of it, so a fault comes from what they changed. One test instead
// drives RunCheck against the scripted FakePa library while a second thread kills the stream, to
// see one configuration's death reach the verdicts of the next.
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
    // Break edits a healthy outcome in place. Faults holds the sentences for the reader and Codes
    // the short names for the same faults, in the same order and of the same number.
    struct Row {
        const char* Name;
        std::function<void(TRunOutcome&)> Break;
        std::vector<std::string> Faults;
        std::vector<std::string> Codes;
    };
    const Row Rows[] = {
        {"healthy", [](TRunOutcome&) {}, {}, {}},
        {"overflow after start-up",
         [](TRunOutcome& O) { O.Figures.LateFlags[InputOverflow] = 12; },
         {"input overflow in 12 callbacks"},
         {"lost_audio"}},
        {"both kinds",
         [](TRunOutcome& O) {
             // The output flag is set first, yet the input fault is expected first: the order of
             // the faults is part of what is compared.
             O.Figures.LateFlags[OutputUnderflow] = 1;
             O.Figures.LateFlags[InputOverflow] = 2;
         },
         {"input overflow in 2 callbacks", "output underflow in 1 callback"},
         {"lost_audio", "lost_audio"}},
        {"priming is no loss",
         [](TRunOutcome& O) { O.Figures.LateFlags[PrimingOutput] = 9; },
         {},
         {}},
        {"a gap",
         [](TRunOutcome& O) { O.Figures.LongestGap = 1.26; },
         {"the stream stalled for 1.3 s"},
         {"stalled"}},
        {"no callback",
         [](TRunOutcome& O) {
             // Without a callback no peak was measured, so both peaks are emptied rather than set
             // to a low value. Frames keeps its healthy count, and the missing callback must still
             // be the one fault named.
             O.Figures.Callbacks = 0;
             O.Figures.InputPeakDb[0].reset();
             O.Figures.InputPeakDb[1].reset();
         },
         {"no callback came"},
         {"no_callback"}},
        {"device gone",
         [](TRunOutcome& O) {
             O.Result = TRunResult::Error;
             O.Stage = TRunStage::Run;
             O.Code = paDeviceUnavailable;
             O.Failure = TFailure::StoppedRunning;
         },
         {"the stream stopped running: its device or server went away"},
         {"died"}},
        {"stalled, aborted",
         [](TRunOutcome& O) {
             O.Result = TRunResult::Error;
             O.Stage = TRunStage::Run;
             O.Code = paTimedOut;
             O.Failure = TFailure::Stalled;
             O.Stream.End = TStreamEnd::AbortedAndClosed;
             // A long gap is a fault of its own, as the 1.26 s row shows. Here the run already
             // failed as stalled, so the 2.4 s must not add a second fault.
             O.Figures.LongestGap = 2.4;
         },
         {"the stream stalled: no callback came for 2.0 s and it was aborted"},
         {"stalled"}},
        {"stalled, abort failed",
         [](TRunOutcome& O) {
             O.Result = TRunResult::Error;
             O.Stage = TRunStage::Run;
             O.Code = paTimedOut;
             O.Failure = TFailure::Stalled;
             // Differs from the row before in how the stream ended, which changes the sentence but
             // not the code.
             O.Stream.End = TStreamEnd::LeftOpenGone;
         },
         {"the stream stalled: no callback came for 2.0 s, and aborting it failed"},
         {"stalled"}},
        {"is-active never answered",
         [](TRunOutcome& O) {
             // Result, Stage and Code equal those of the two stalled rows. Failure alone tells a
             // library call that never returned from a stream that stopped calling back, and turns
             // the code into library_hung.
             O.Result = TRunResult::Error;
             O.Stage = TRunStage::Run;
             O.Code = paTimedOut;
             O.Failure = TFailure::CallOverran;
         },
         {"run: the audio library did not return within 4.0 s"},
         {"library_hung"}},
        {"stop failed",
         [](TRunOutcome& O) {
             O.Result = TRunResult::Error;
             O.Stage = TRunStage::Stop;
             O.Code = paInternalError;
             O.ErrorText = "Internal PortAudio error";
             O.Failure = TFailure::CallFailed;
         },
         {"stop failed: Internal PortAudio error (-9986)"},
         {"stop_failed"}},
        {"a JACK client dropped under the running stream",
         [](TRunOutcome& O) {
             // This fails in the same stage as the row before, but with a host error, and so
             // counts as dropped instead of stop_failed. The judging passed below names no server,
             // hence the general words "its device or server".
             O.Result = TRunResult::Error;
             O.Stage = TRunStage::Stop;
             O.Code = paUnanticipatedHostError;
             O.ErrorText = "Unanticipated host error";
             O.HostErrorText = "unknown error";
         },
         {"its device or server dropped the stream: stop failed: Unanticipated host error "
          "(-9999): unknown error"},
         {"dropped"}},
        {"not run",
         [](TRunOutcome& O) { O.Result = TRunResult::NotRun; },
         {"not run: a call of an earlier stream still holds the audio library"},
         {"library_busy"}},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        // A fresh outcome for each row keeps one row's damage out of the next.
        TRunOutcome Outcome = Healthy();
        R.Break(Outcome);
        const TVerdict Verdict = Judge(Outcome, {});
        EXPECT_EQ(Verdict.Faults, R.Faults);
        EXPECT_EQ(Verdict.FaultCodes, R.Codes);
        EXPECT_EQ(Verdict.Worked, R.Faults.empty());
    }
}

// With a loop, what came back judges the loss: the library's flags (JACK
// flags every xrun of its graph) are told as notes.
TEST(Verdict, WithALoopTheLoopJudgesLossAndFlagsAreNotes)
{
    TRunOutcome Outcome = Healthy();
    // The same late flag without a loop is a lost_audio fault in the table above; here it may only
    // become a note.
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

    // The four flagged callbacks are still in Outcome, so the single fault expected below also
    // shows that flags stay out of the faults once the loop itself lost frames.
    Outcome.Loop->LostFrames = 1152;
    Outcome.Loop->LostStretches = 6;
    const TVerdict Lost = Judge(Outcome, Loop);
    EXPECT_FALSE(Lost.Worked);
    EXPECT_EQ(Lost.Faults, std::vector<std::string>{"1152 frames lost in 6 stretches"});
    EXPECT_EQ(Lost.FaultCodes, std::vector<std::string>{"loop_lost"});
}

// The audio a stream carried against the time it was held, whatever its
// flags and its loop say: healthy streams carry their time or a little more
// (the stream runs on until it is stopped), a crawling one a share of it.
TEST(Verdict, AStreamThatCarriedLessThanItsTimeLostAudio)
{
    struct Row {
        const char* Name;
        std::uint64_t Frames;
        double Held;
        std::vector<std::string> Faults;
    };
    // Audio carried is Frames over Healthy's 44100 Hz. The two rows at the bound enclose it: 70900
    // frames are 1.61 s, or 80.4 percent of 2.0 s, and pass; 70300 are 1.59 s, or 79.7 percent,
    // and fail.
    const Row Rows[] = {
        {"healthy JACK", 88'704, 2.0, {}},
        {"healthy PipeWire", 89'600, 2.0, {}},
        {"a late JACK server", 82'176, 2.0, {}},
        {"just above the bound", 70'900, 2.0, {}},
        {"just below the bound", 70'300, 2.0, {"the stream carried 1.59 s of audio in 2.00 s"}},
        {"the program stopped for a second",
         88'200,
         3.0,
         {"the stream carried 2.00 s of audio in 3.00 s"}},
        {"the ALSA jack device", 54'272, 2.0, {"the stream carried 1.23 s of audio in 2.00 s"}},
        {"crawling", 4'410, 2.0, {"the stream carried 0.10 s of audio in 2.00 s"}},
        // A window's stream held shorter than its start-up and the time to
        // judge after it is not judged by what it carried.
        {"held too briefly to judge", 640, 0.9, {}},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        TRunOutcome Outcome = Healthy();
        Outcome.Figures.Frames = R.Frames;
        // Keeps the callbacks in step with the frames at 64 each, rounded down: 4410 frames give
        // 68. The count stays above zero in each row, so no_callback cannot join the faults.
        Outcome.Figures.Callbacks = R.Frames / 64;
        Outcome.Figures.HeldSeconds = R.Held;
        const TVerdict Verdict = Judge(Outcome, {});
        EXPECT_EQ(Verdict.Faults, R.Faults);
        // One "crawled" for each expected fault; a row without faults gives a count of zero and so
        // an empty list.
        EXPECT_EQ(Verdict.FaultCodes,
                  std::vector<std::string>(R.Faults.size(), std::string("crawled")));
    }

    // A loop that lost nothing does not clear a stream that lost time.
    TRunOutcome Looped = Healthy();
    // 1.23 s carried in the 2.1 s that Healthy was held, about 59 percent and well under the
    // bound.
    Looped.Figures.Frames = 54'272;
    Looped.Loop = TLoopResult{};
    Looped.Loop->Channels[0].From = 0;
    Looped.Loop->Channels[1].From = 1;
    TJudging Loop;
    Loop.Loopback = true;
    Loop.Exact = true;
    EXPECT_EQ(Judge(Looped, Loop).FaultCodes, std::vector<std::string>{"crawled"});
}

// After a stream died, what fails next fails because its server is gone,
// and is named so instead of by the library's next answer; a server that
// dropped the program is named as such.
TEST(Verdict, AfterAStreamDiedItsServerIsNamedAsGone)
{
    TJudging After;
    After.Server = ServerOf("JACK Audio Connection Kit");
    // Configuration 0 is a real place to have died in, not a mark for none: the texts expected
    // below name it. Jack, which leaves DiedIn alone, gets the library's plain error for the same
    // failed open.
    After.DiedIn = 0;
    TRunOutcome Open;
    Open.Result = TRunResult::Error;
    Open.Stage = TRunStage::Open;
    Open.Code = paInsufficientMemory;
    Open.ErrorText = "Insufficient memory";
    struct Row {
        const char* Name;
        TRunOutcome Outcome;
        TJudging Judging;
        std::string Fault;
        std::string Code;
        // Whether the verdict itself reports the server as gone. It is false for the run not
        // tried, although its fault has the code server_gone: there the caller already knew and
        // passed ServerGone in.
        bool Gone;
    };
    TRunOutcome Refused;
    Refused.Result = TRunResult::Unsupported;
    Refused.FormatCode = paBadIODeviceCombination;
    TRunOutcome NotRun;
    NotRun.Result = TRunResult::NotRun;
    TJudging Gone = After;
    // Turns the reason for a run not made from a library still held by an earlier call into a
    // server that is gone.
    Gone.ServerGone = true;
    TRunOutcome Dropped = Open;
    // Still a failed open, now with a host error. With no death before it, this alone must make
    // the verdict say that the server is gone.
    Dropped.Code = paUnanticipatedHostError;
    Dropped.ErrorText = "Unanticipated host error";
    Dropped.HostErrorText = "unknown error";
    TJudging Jack;
    Jack.Server = After.Server;
    TJudging Alsa;
    Alsa.Server = ServerOf("ALSA");
    Alsa.DiedIn = 2;
    TJudging InASweep = After;
    // DiedIn stays 0 from After, but the name takes its place in the sentence, so a sweep can
    // speak of steps.
    InASweep.DiedInName = "step 3 (128 frames at 48000 Hz)";
    const Row Rows[] = {
        {"open after a death in a sweep", Open, InASweep,
         "the JACK server is gone: it went away in step 3 (128 frames at 48000 Hz), and open "
         "failed after it",
         "server_gone", true},
        {"open after a death", Open, After,
         "the JACK server is gone: it went away in configuration 0, and open failed after it",
         "server_gone", true},
        {"refused after a death", Refused, Alsa,
         "the ALSA device or its server is gone: it went away in configuration 2, and the "
         "format check failed after it",
         "server_gone", true},
        {"not run once it is gone", NotRun, Gone, "not run: the JACK server is gone", "server_gone",
         false},
        {"open with no death before", Open, Jack, "open failed: Insufficient memory (-9992)",
         "open_failed", false},
        {"the server dropped the program", Dropped, Jack,
         "the JACK server dropped this program's connection: open failed: Unanticipated host "
         "error (-9999): unknown error",
         "dropped", true},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        const TVerdict Verdict = Judge(R.Outcome, R.Judging);
        EXPECT_EQ(Verdict.Faults, std::vector<std::string>{R.Fault});
        EXPECT_EQ(Verdict.FaultCodes, std::vector<std::string>{R.Code});
        EXPECT_EQ(Verdict.ServerGone, R.Gone);
        EXPECT_FALSE(Verdict.Worked);
    }

    // The same failure as "device gone" in the first table, now judged with a known server, so the
    // sentence names JACK instead of a device or server.
    TRunOutcome Died = Healthy();
    Died.Result = TRunResult::Error;
    Died.Stage = TRunStage::Run;
    Died.Code = paDeviceUnavailable;
    Died.Failure = TFailure::StoppedRunning;
    const TVerdict DiedVerdict = Judge(Died, Jack);
    EXPECT_TRUE(DiedVerdict.Died);
    EXPECT_EQ(DiedVerdict.Faults,
              std::vector<std::string>{"the stream stopped running: the JACK server went away"});
}

// A check on a JACK server that dies under configuration 0: configuration 1
// finds it gone (its open fails as the library's JACK code fails it then),
// and no stream is tried on it after that.
TEST(CheckRun, NoStreamIsTriedOnAServerThatIsGone)
{
    using namespace std::chrono_literals;
    // A call an earlier test let go must have come back.
    FakePa::ReleaseCalls();
    // Waits at most 2000 times 10 ms, about 20 s, for the library to come free. A library still
    // busy would leave configurations not run, with library_busy in place of the codes expected
    // here.
    for (int Wait = 0; Wait < 2000 && AudioLibrary().Busy(); ++Wait)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(AudioLibrary().Busy());
    FakePa::Script Script = FakePa::OneHostApi("JACK Audio Connection Kit", {{"system"}});
    // Answers in call order: the first open succeeds and the second fails for want of memory.
    Script.Results["Pa_OpenStream"] = {paNoError, paInsufficientMemory};
    FakePa::Reset(Script);
    ASSERT_TRUE(InitialiseLibrary().Gave(paNoError));
    TAudioSystem System;
    System.HostApis.push_back({0, "JACK Audio Connection Kit", 1, 0, 0});
    TCheckOptions Options;
    Options.Devices = {0, 0, 0};
    Options.Seconds = 0.5;

    // The server goes once the first stream has called back.
    std::thread Killer([] {
        // The deadline bounds the wait, so the join below returns even if no stream ever opens.
        const auto Deadline = std::chrono::steady_clock::now() + 10s;
        // The test for an empty list must come first, as it guards the access to stream 0.
        while (std::chrono::steady_clock::now() < Deadline &&
               (FakePa::Streams().empty() || FakePa::Streams()[0].Callbacks < 5))
            std::this_thread::sleep_for(5ms);
        FakePa::StreamsDie();
    });
    const TCheckReport Report = RunCheck(System, Options);
    // Joined before the first ASSERT after the start: a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the program.
    Killer.join();

    ASSERT_EQ(Report.Configurations.size(), 4u);
    // Configuration 1 fails in its open and 2 and 3 are never tried, yet the three share a code;
    // the sentences checked after the loop tell them apart.
    const std::vector<std::string> Codes[] = {
        {"died"}, {"server_gone"}, {"server_gone"}, {"server_gone"}};
    for (std::size_t Number = 0; Number < 4; ++Number) {
        SCOPED_TRACE(Number);
        EXPECT_EQ(Report.Configurations[Number].Verdict.FaultCodes, Codes[Number]);
    }
    EXPECT_EQ(Report.Configurations[1].Verdict.Faults,
              std::vector<std::string>{"the JACK server is gone: it went away in configuration "
                                       "0, and open failed after it"});
    EXPECT_EQ(Report.Configurations[3].Verdict.Faults,
              std::vector<std::string>{"not run: the JACK server is gone"});
    // The window's lines keep the library's own error for the open that
    // failed, and hold no more than the number for one not run.
    EXPECT_NE(std::find(Report.Configurations[1].Lines.begin(),
                        Report.Configurations[1].Lines.end(), "     Error number:\t-9992"),
              Report.Configurations[1].Lines.end());
    EXPECT_EQ(Report.Configurations[2].Lines, TLines{"Configuration 2"});
    // One open for the stream that died and one for the refusal; configurations 2 and 3 must not
    // reach the library.
    EXPECT_EQ(FakePa::CallCount("Pa_OpenStream"), 2);
    EXPECT_FALSE(CheckPassed(Report));
    // Drops the script so that its failing open does not carry over into a later test.
    FakePa::Reset();
}

TEST(Verdict, SilenceAtTheInputIsANoteNotAFault)
{
    TRunOutcome Outcome = Healthy();
    // Minus infinity is the level of pure zeros. With -95 dB counted as silence and -80 dB not,
    // the floor lies between the two.
    Outcome.Figures.InputPeakDb[0] = -INFINITY;
    Outcome.Figures.InputPeakDb[1] = -95.0;
    const TVerdict Verdict = Judge(Outcome, {});
    EXPECT_TRUE(Verdict.Worked);
    EXPECT_TRUE(Verdict.SilentInput);
    EXPECT_EQ(Verdict.Notes, std::vector<std::string>{"the input heard only silence"});
    // One channel above the floor is no silence, the last of many too.
    Outcome.Figures.InputPeakDb[1] = -80.0;
    EXPECT_FALSE(Judge(Outcome, {}).SilentInput);
    Outcome.Figures.InputPeakDb[1] = -INFINITY;
    // Fills the channels Healthy leaves without a peak, so that the check after this covers the
    // full array.
    for (int Channel = 2; Channel < MeasuredChannels; ++Channel)
        Outcome.Figures.InputPeakDb[Channel] = -120.0;
    EXPECT_TRUE(Judge(Outcome, {}).SilentInput);
    // The last index shows that the search for sound goes through to the end.
    Outcome.Figures.InputPeakDb[MeasuredChannels - 1] = -20.0;
    EXPECT_FALSE(Judge(Outcome, {}).SilentInput);
}

TEST(RunText, TheMeasuredLineAndTheWarningLine)
{
    // The 2.0 s is the audio carried, 88192 frames at 44100 Hz, not the 2.1 s held. The early
    // flags leave the glitches at 0, -200 dB reads as silence, and latencies turn from seconds
    // into milliseconds.
    EXPECT_EQ(MeasuredLine(Healthy()),
              " measured:\t2.0 s\t1378 callbacks\t0 glitches\tinput -6.0 / "
              "silence dBFS\tlatency 5.8 / 11.6 ms");

    TVerdict Worked;
    Worked.Worked = true;
    TVerdict Silent = Worked;
    Silent.SilentInput = true;
    TVerdict Lost;
    Lost.Faults = {"output underflow in 3 callbacks", "input overflow in 1 callback"};
    TVerdict Refused;
    Refused.Faults = {"format not supported: Invalid sample rate (-9997)"};
    // Each pair is a configuration's number and its verdict. The number is what gets printed, not
    // the place in the list: {3, Silent} stands third further down and is still called
    // configuration 3.
    EXPECT_EQ(WarningLine({{0, Worked}, {1, Worked}}), std::nullopt);
    EXPECT_EQ(WarningLine({{0, Silent}, {1, Silent}, {2, Worked}}),
              std::optional<std::string>("** Only silence came in on configurations 0, 1 **"));
    // Each failed configuration says what went wrong: audio lost, or a
    // format refused and nothing run at all.
    EXPECT_EQ(WarningLine({{0, Refused}, {1, Lost}, {3, Silent}}),
              std::optional<std::string>(
                  "** Configuration 0 failed: format not supported: Invalid sample rate (-9997). "
                  "Configuration 1 failed: output underflow in 3 callbacks; input overflow in 1 "
                  "callback. Only silence came in on configuration 3 **"));
}

} // namespace
