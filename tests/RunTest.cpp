// SPDX-License-Identifier: MIT

// One configuration's run against the stand-in library, as both faces use
// it: what it measures, and that no call or stall holds it beyond its bound
// or lets a stream's callback outlive what it reads.

#include <gtest/gtest.h>

#include <tuple>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "run/CheckRun.h"
#include "fakepa/FakePortAudio.h"
#include "run/StreamRun.h"
#include "Tandemomain/TestPlan.h"
#include "run/Verdict.h"

using namespace tandemo;

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

FakePa::Script Interface()
{
    return FakePa::OneHostApi(
        "ALSA", {{"capture", 0, 2, 0, 0.0029, 0.5}, {"playback", 0, 0, 2, 0.5, 0.0058}});
}

TRunRequest Request()
{
    TRunRequest Request;
    Request.Setup = TestConfigurations[1];
    Request.InputDevice = 0;
    Request.OutputDevice = 1;
    return Request;
}

TRunHooks HoldFor(std::chrono::milliseconds Time, std::function<void()> During = {})
{
    TRunHooks Hooks;
    Hooks.Hold = [Time, During] {
        if (During)
            During();
        std::this_thread::sleep_for(Time);
    };
    return Hooks;
}

// Waits until a call an earlier step let go has returned on the library's
// thread; true when it has.
bool LibraryFree()
{
    const auto Deadline = TClock::now() + 20s;
    while (AudioLibrary().Busy() && TClock::now() < Deadline)
        std::this_thread::sleep_for(10ms);
    return !AudioLibrary().Busy();
}

class StreamRun : public testing::Test {
protected:
    void SetUp() override
    {
        // A call an earlier test held must have come back.
        ASSERT_TRUE(LibraryFree());
        FakePa::Reset(Interface());
        ASSERT_TRUE(InitialiseLibrary().Gave(paNoError));
    }
    void TearDown() override
    {
        // A call let go finishes on the library's thread before the world
        // it works on is reset.
        FakePa::ReleaseCalls();
        (void)LibraryFree();
        FakePa::Reset();
    }
};

TEST_F(StreamRun, AHealthyStreamIsMeasuredAndWorks)
{
    const TRunOutcome Outcome = RunConfiguration(Request(), HoldFor(300ms));
    ASSERT_EQ(Outcome.Result, TRunResult::Ran);
    EXPECT_EQ(Outcome.Stream.End, TStreamEnd::Closed);
    const TStreamFigures& Figures = Outcome.Figures;
    EXPECT_GT(Figures.Callbacks, 10u);
    EXPECT_EQ(Figures.Frames, Figures.Callbacks * 64);
    EXPECT_TRUE(Figures.ClockAdvanced);
    EXPECT_EQ(Figures.InputLatency, std::optional<double>(0.0029));
    EXPECT_EQ(Figures.OutputLatency, std::optional<double>(0.0058));
    // The stand-in's samples lie between 2^-7 and 2^-6 of full scale; the
    // stream has two input channels, and no figure past them.
    for (int Channel = 0; Channel < MeasuredChannels; ++Channel) {
        const std::optional<double>& Peak = Figures.InputPeakDb[Channel];
        if (Channel >= Request().Setup.InputChannels) {
            EXPECT_FALSE(Peak) << Channel;
            continue;
        }
        ASSERT_TRUE(Peak);
        EXPECT_GT(*Peak, -42.2);
        EXPECT_LT(*Peak, -36.1);
    }
    // The stand-in calls back every 4 ms and more; its stream time leaves
    // the start-up after two calls, whose interval is left out.
    ASSERT_TRUE(Figures.CallbackInterval);
    const TIntervalSpread& Interval = *Figures.CallbackInterval;
    EXPECT_GT(Interval.Count, 5u);
    EXPECT_LT(Interval.Count, Figures.Callbacks - 1);
    EXPECT_GE(Interval.P50Ms, 4.0);
    EXPECT_LE(Interval.P50Ms, Interval.P99Ms);
    EXPECT_LE(Interval.P99Ms, Interval.MaxMs);
    const double PeriodMs = 64 / 44.1;
    EXPECT_DOUBLE_EQ(Interval.P50Periods, Interval.P50Ms / PeriodMs);
    EXPECT_DOUBLE_EQ(Interval.MaxPeriods, Interval.MaxMs / PeriodMs);
    const TVerdict Verdict = Judge(Outcome, {});
    EXPECT_TRUE(Verdict.Worked);
    EXPECT_FALSE(Verdict.SilentInput);
    ASSERT_EQ(FakePa::Streams().size(), 1u);
    EXPECT_EQ(FakePa::Streams()[0].Mismatches, 0u);
    EXPECT_TRUE(FakePa::Streams()[0].Closed);
}

// A buffer size left to the host: a period is the frames its callbacks
// carried, the stand-in's 64.
TEST_F(StreamRun, APeriodLeftToTheHostIsWhatItsCallbacksCarried)
{
    TRunRequest HostsChoice = Request();
    HostsChoice.Setup.FramesPerCallback = -1;
    const TRunOutcome Outcome = RunConfiguration(HostsChoice, HoldFor(100ms));
    ASSERT_EQ(Outcome.Result, TRunResult::Ran);
    ASSERT_EQ(FakePa::Streams().at(0).FramesPerBuffer, paFramesPerBufferUnspecified);
    ASSERT_TRUE(Outcome.Figures.CallbackInterval);
    const TIntervalSpread& Interval = *Outcome.Figures.CallbackInterval;
    EXPECT_DOUBLE_EQ(Interval.P50Periods, Interval.P50Ms / (64 / 44.1));
}

// A run that asks for it gets the host's CPU load, asked before the stop
// (a host that does not measure it answers 0, which is no figure); the
// window's runs, which do not ask, get none.
TEST_F(StreamRun, TheCpuLoadIsTheHostsOwnFigure)
{
    const std::tuple<bool, double, std::optional<double>> Rows[] = {
        {true, 0.0, std::nullopt}, {true, 0.25, 0.25}, {false, 0.25, std::nullopt}};
    for (const auto& [Asked, Reported, Figure] : Rows) {
        SCOPED_TRACE(Reported);
        SCOPED_TRACE(Asked);
        FakePa::Script S = Interface();
        S.CpuLoad = Reported;
        FakePa::Reset(S);
        ASSERT_TRUE(InitialiseLibrary().Gave(paNoError));
        TRunRequest Asking = Request();
        Asking.AskCpuLoad = Asked;
        const TRunOutcome Outcome = RunConfiguration(Asking, HoldFor(50ms));
        ASSERT_EQ(Outcome.Result, TRunResult::Ran);
        EXPECT_EQ(Outcome.Figures.CpuLoad, Figure);
    }
}

// A load that never comes back is bounded like every stream call, and
// leaves the stream open: the library may still be inside.
TEST_F(StreamRun, AHeldCpuLoadIsBounded)
{
    FakePa::HoldCalls("Pa_GetStreamCpuLoad");
    const auto Began = TClock::now();
    TRunRequest Asking = Request();
    Asking.AskCpuLoad = true;
    const TRunOutcome Outcome = RunConfiguration(Asking, HoldFor(10ms));
    EXPECT_LT(TClock::now() - Began, StreamCallBound + 2s);
    EXPECT_EQ(Outcome.Result, TRunResult::Error);
    EXPECT_EQ(Outcome.Stage, TRunStage::Run);
    EXPECT_EQ(Outcome.Failure, TFailure::CallOverran);
    EXPECT_EQ(Outcome.Stream.End, TStreamEnd::LeftOpenHung);
    EXPECT_FALSE(Outcome.Figures.CpuLoad);
    EXPECT_EQ(FakePa::CallCount("Pa_StopStream"), 0);
}

// A stall the stream recovers from within the hold still lost audio.
TEST_F(StreamRun, AStallItRecoversFromIsAFailure)
{
    const TRunOutcome Outcome = RunConfiguration(Request(), HoldFor(1500ms, [] {
                                                     std::this_thread::sleep_for(100ms);
                                                     FakePa::StreamsStall(true);
                                                     std::this_thread::sleep_for(900ms);
                                                     FakePa::StreamsStall(false);
                                                 }));
    ASSERT_EQ(Outcome.Result, TRunResult::Ran);
    EXPECT_GT(Outcome.Figures.LongestGap, 0.8);
    TJudging Separate;
    Separate.SeparateDevices = true;
    const TVerdict Verdict = Judge(Outcome, Separate);
    EXPECT_FALSE(Verdict.Worked);
    ASSERT_FALSE(Verdict.Faults.empty());
    EXPECT_NE(Verdict.Faults[0].find("stalled for"), std::string::npos) << Verdict.Faults[0];
    EXPECT_NE(Verdict.Faults.back().find("separate clocks"), std::string::npos);
}

// A stream that stalls for good is aborted; when the abort hangs too, the
// stream's data is kept, so that its callback, when the server comes back,
// reads its own (AddressSanitizer would catch it reading freed memory).
// Later runs are not tried while the library is stuck.
TEST_F(StreamRun, AStallWhoseAbortHangsKeepsTheStreamsDataForItsCallback)
{
    FakePa::HoldCalls("Pa_AbortStream");
    const auto Began = TClock::now();
    const TRunOutcome Outcome =
        RunConfiguration(Request(), HoldFor(100ms, [] { FakePa::StreamsStall(true); }));
    EXPECT_LT(TClock::now() - Began, StallBound + 2 * StreamCallBound + 2s);
    ASSERT_EQ(Outcome.Result, TRunResult::Error);
    EXPECT_EQ(Outcome.Stage, TRunStage::Run);
    EXPECT_EQ(Outcome.Code, paTimedOut);
    EXPECT_EQ(Outcome.Failure, TFailure::Stalled);
    EXPECT_EQ(Outcome.Stream.End, TStreamEnd::LeftOpenHung);
    EXPECT_TRUE(StreamLeftOpen());
    EXPECT_EQ(Judge(Outcome, {}).Faults.at(0),
              "the stream stalled: no callback came for 2.0 s, and aborting it failed");

    EXPECT_EQ(RunConfiguration(Request(), HoldFor(10ms)).Result, TRunResult::NotRun);

    // The server comes back: the callback runs again over its own data.
    const std::size_t Before = FakePa::Streams()[0].Callbacks;
    FakePa::StreamsStall(false);
    const auto Deadline = TClock::now() + 5s;
    while (FakePa::Streams()[0].Callbacks < Before + 20 && TClock::now() < Deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(FakePa::Streams()[0].Callbacks, Before + 20);
    EXPECT_EQ(FakePa::Streams()[0].Mismatches, 0u);
}

// On a device one client holds at a time, each way a stream can end leaves
// the device as it must: a stream that stopped, or was aborted once it
// stalled or its stop failed, is closed, and the next run finds the device
// free; one whose server went away, or whose abort failed, is left open and
// holds it.
struct TEndingRow {
    const char* Name;
    std::function<void(FakePa::Script&)> Arrange;
    std::function<void()> WhileHeld;
    TFailure Failure;
    TStreamEnd End;
    TRunResult Next; // what the run after it finds
};

TEST_F(StreamRun, AStreamSafelyStoppedFreesAnExclusiveDevice)
{
    const TEndingRow Rows[] = {
        {"healthy", [](FakePa::Script&) {}, [] {}, TFailure::None, TStreamEnd::Closed,
         TRunResult::Ran},
        {"stalled and aborted", [](FakePa::Script&) {}, [] { FakePa::StreamsStall(true); },
         TFailure::Stalled, TStreamEnd::AbortedAndClosed, TRunResult::Ran},
        {"its stop failed",
         [](FakePa::Script& S) { S.Results["Pa_StopStream"] = {paInternalError}; }, [] {},
         TFailure::CallFailed, TStreamEnd::AbortedAndClosed, TRunResult::Ran},
        {"stalled, and its abort failed",
         [](FakePa::Script& S) { S.Results["Pa_AbortStream"] = {paInternalError}; },
         [] { FakePa::StreamsStall(true); }, TFailure::Stalled, TStreamEnd::LeftOpenGone,
         TRunResult::Error},
        {"its server went away", [](FakePa::Script&) {}, [] { FakePa::StreamsDie(); },
         TFailure::StoppedRunning, TStreamEnd::LeftOpenGone, TRunResult::Error},
    };
    for (const TEndingRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        FakePa::Script S = FakePa::OneHostApi("ALSA", {{"hw:0", 0, 2, 2}});
        S.Devices[0].Exclusive = true;
        Row.Arrange(S);
        FakePa::Reset(S);
        ASSERT_TRUE(InitialiseLibrary().Gave(paNoError));
        TRunRequest Exclusive = Request();
        Exclusive.OutputDevice = 0;

        const TRunOutcome First = RunConfiguration(Exclusive, HoldFor(100ms, Row.WhileHeld));
        EXPECT_EQ(First.Failure, Row.Failure);
        EXPECT_EQ(First.Stream.End, Row.End);
        EXPECT_EQ(First.Stream.LeftOpen(), First.Stream.Handle != nullptr);
        EXPECT_EQ(FakePa::OpenStreams(), First.Stream.LeftOpen() ? 1 : 0);

        const TRunOutcome Next = RunConfiguration(Exclusive, HoldFor(100ms));
        EXPECT_EQ(Next.Result, Row.Next);
        if (Row.Next == TRunResult::Error) {
            EXPECT_EQ(Next.Stage, TRunStage::Open);
            EXPECT_EQ(Next.Code, paDeviceUnavailable);
        }
    }
}

// A format check that never answers is bounded like every stream call, and
// is no refusal.
TEST_F(StreamRun, AHeldFormatCheckIsBounded)
{
    FakePa::HoldCalls("Pa_IsFormatSupported");
    const auto Began = TClock::now();
    const TRunOutcome Outcome = RunConfiguration(Request(), HoldFor(10ms));
    EXPECT_LT(TClock::now() - Began, StreamCallBound + 1s);
    EXPECT_EQ(Outcome.Result, TRunResult::Error);
    EXPECT_EQ(Outcome.Stage, TRunStage::Format);
    EXPECT_EQ(Outcome.Code, paTimedOut);
    EXPECT_EQ(Outcome.Failure, TFailure::CallOverran);
    EXPECT_EQ(Outcome.Stream.End, TStreamEnd::NotOpened);
    EXPECT_TRUE(FakePa::Streams().empty());
}

// An open that overruns its bound may still open the stream when it
// returns: the run keeps its data and counts the stream as left open, and
// the cause is the library that did not return, not a refusal or a stall.
TEST_F(StreamRun, AnOpenThatOverrunsLeavesTheStreamCountedOpen)
{
    FakePa::HoldCalls("Pa_OpenStream");
    const TRunOutcome Outcome = RunConfiguration(Request(), HoldFor(10ms));
    EXPECT_EQ(Outcome.Result, TRunResult::Error);
    EXPECT_EQ(Outcome.Stage, TRunStage::Open);
    EXPECT_EQ(Outcome.Failure, TFailure::CallOverran);
    EXPECT_EQ(Outcome.Stream.End, TStreamEnd::LeftOpenHung);
    EXPECT_TRUE(StreamLeftOpen());
    EXPECT_EQ(Judge(Outcome, {}).Faults,
              std::vector<std::string>{"open: the audio library did not return within 4.0 s"});
    // Let go, the open completes over the data the run kept.
    FakePa::ReleaseCalls();
    EXPECT_TRUE(LibraryFree());
    EXPECT_EQ(FakePa::OpenStreams(), 1);
}

// The format check's own answer and the host's text reach the verdict.
TEST_F(StreamRun, ARefusalAndAHostErrorKeepTheirCauses)
{
    FakePa::Script S = Interface();
    S.Results["Pa_IsFormatSupported"] = {paInvalidSampleRate};
    S.Results["Pa_OpenStream"] = {paUnanticipatedHostError};
    S.HostErrorText = "Device or resource busy";
    FakePa::Reset(S);
    ASSERT_TRUE(InitialiseLibrary().Gave(paNoError));

    const TRunOutcome Refused = RunConfiguration(Request(), HoldFor(10ms));
    EXPECT_EQ(Refused.Result, TRunResult::Unsupported);
    EXPECT_EQ(Refused.FormatCode, paInvalidSampleRate);
    EXPECT_EQ(Judge(Refused, {}).Faults,
              std::vector<std::string>{"format not supported: Invalid sample rate (-9997)"});

    const TRunOutcome Failed = RunConfiguration(Request(), HoldFor(10ms));
    EXPECT_EQ(Failed.Result, TRunResult::Error);
    EXPECT_EQ(Failed.Stage, TRunStage::Open);
    EXPECT_EQ(Failed.HostErrorText, "Device or resource busy");
    EXPECT_EQ(Judge(Failed, {}).Faults.at(0),
              "open failed: Unanticipated host error (-9999): Device or resource busy");
}

} // namespace
