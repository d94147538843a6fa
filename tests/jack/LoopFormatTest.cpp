// SPDX-License-Identifier: MIT

// The measuring loop in each sample format and with one and four channels,
// run as a check runs it (RunConfiguration with the real PortAudio) on a
// private JACK server whose ports the test's cable links from the stream's
// outputs back to its inputs. JACK works in 32-bit float: PortAudio turns
// the integer formats into floats on the way out and back on the way in,
// and what that does to a sample is measured here, as it is.

#include <gtest/gtest.h>
#include <portaudio.h>

#include <chrono>
#include <iostream>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "jack/JackServer.h"
#include "jack/PortLoop.h"
#include "loopback/LoopAnalysis.h"
#include "loopback/LoopFaults.h"
#include "loopback/SampleFormat.h"
#include "run/StreamRun.h"
#include "text/Number.h"
#include "Tandemomain/TestPlan.h"

namespace {

using namespace tandemo;
using namespace std::chrono_literals;

testing::Environment* const Leftovers = testing::AddGlobalTestEnvironment(new TJackLeftovers);

// Channels the server offers each way: the most a row asks for.
constexpr int ServerChannels = 4;
// How long each stream runs: the cable is in within a few periods, and a
// second of audio comes back after it.
constexpr auto HoldTime = 1500ms;

class LoopFormatsOnJack : public testing::Test {
protected:
    void SetUp() override
    {
        Server = std::make_unique<TJackServer>(Scratch, ServerChannels);
        ASSERT_TRUE(Server->Start()) << Server->Failure();
        Environment = std::make_unique<TJackEnvironment>(Server->Name());
        ASSERT_TRUE(InitialiseLibrary().Gave(paNoError));
        const auto Found = AudioLibrary().Ask(
            [] {
                const PaHostApiIndex Jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
                return Jack >= 0 ? Pa_HostApiDeviceIndexToDeviceIndex(Jack, 0) : paNoDevice;
            },
            StreamCallBound);
        ASSERT_TRUE(Found.Returned());
        System = *Found.Value;
        ASSERT_GE(System, 0) << "the library does not list the JACK server's device";
    }
    void TearDown() override
    {
        if (InitialiseLibrary().Returned())
            while (TerminateLibrary().Gave(paNoError)) {
            }
    }

    // One stream of Channels channels each way in Format, its outputs
    // linked back to its inputs once it runs; the frames JACK itself takes
    // from an output port to an input port into Feedback.
    TRunOutcome Run(TSampleFormat Format, int Channels, TLoopSignal Signal, bool InNon,
                    std::int64_t& Feedback)
    {
        TPortLoop Cable;
        EXPECT_TRUE(Cable.Open());
        Feedback = Cable.FeedbackDelay(5.0).value_or(-1);
        TRunRequest Request;
        Request.Setup.InputNonInterleaved = InNon;
        Request.Setup.OutputNonInterleaved = !InNon;
        Request.Setup.InputChannels = Channels;
        Request.Setup.OutputChannels = Channels;
        Request.Setup.FramesPerCallback = 64;
        Request.InputDevice = System;
        Request.OutputDevice = System;
        Request.SampleRate = TJackServer::SampleRate;
        Request.InputFormat = PaFormatOf(Format);
        Request.OutputFormat = PaFormatOf(Format);
        Request.Format = Format;
        Request.Flags = CheckStreamFlags(Format);
        Request.Loop = Signal;
        Request.LoopSeconds = 2.0 * std::chrono::duration<double>(HoldTime).count();
        TRunHooks Hooks;
        Hooks.Hold = [&Cable] {
            const auto End = std::chrono::steady_clock::now() + HoldTime;
            while (std::chrono::steady_clock::now() < End) {
                Cable.Poll();
                std::this_thread::sleep_for(5ms);
            }
        };
        return RunConfiguration(Request, Hooks);
    }

    TScratchDir Scratch;
    std::unique_ptr<TJackServer> Server;
    std::unique_ptr<TJackEnvironment> Environment;
    PaDeviceIndex System = paNoDevice;
};

// What a format's patterns come back as through a float server, opened as
// a check opens them (no dither): float32 bit for bit; int16 and int24 one
// step nearer zero (the library scales into floats by 2^-15 or 2^-31 and
// back by 2^15 - 1 or 2^31 - 1, and truncates); int32 rounded to the
// float's 24-bit precision as well. Never a pass but for float32; the noise
// passes in every format.
struct TFormatTruth {
    TSampleFormat Format;
    bool Exact;
    bool OneStepNearerZero;
    std::int64_t LargestChangeAtMost;
};

const TFormatTruth Truths[] = {
    {TSampleFormat::Float32, true, false, 0},
    {TSampleFormat::Int32, false, false, 1 << 8},
    {TSampleFormat::Int24, false, true, 1},
    {TSampleFormat::Int16, false, true, 1},
};

TEST_F(LoopFormatsOnJack, EachFormatAndChannelCountComesBackAsMeasured)
{
    for (const TFormatTruth& Truth : Truths)
        for (const int Channels : {1, 4})
            for (const TLoopSignal Signal : {TLoopSignal::Patterns, TLoopSignal::Noise}) {
                const bool Patterns = Signal == TLoopSignal::Patterns;
                SCOPED_TRACE(std::string(FormatName(Truth.Format)) + ", " +
                             std::to_string(Channels) + " channels, " +
                             (Patterns ? "patterns" : "noise"));
                std::int64_t Feedback = -1;
                const TRunOutcome Outcome =
                    Run(Truth.Format, Channels, Signal, Channels == 1, Feedback);
                ASSERT_EQ(Outcome.Result, TRunResult::Ran) << Outcome.ErrorText;
                ASSERT_TRUE(Outcome.Loop.has_value());
                const TLoopResult& Result = *Outcome.Loop;
                const std::string Text = LoopResultText(Result);
                SCOPED_TRACE(Text);
                std::cout << "[ loop ] " << FormatName(Truth.Format) << ", " << Channels
                          << " channels, " << (Patterns ? "patterns" : "noise") << ":\n"
                          << Text;
                ASSERT_GE(Feedback, 0) << "nothing came back through the cable's own ports";
                // The loop's own delay: JACK's feedback and the stream's
                // buffering on each side.
                const std::int64_t Own = Feedback +
                                         std::llround(Outcome.Figures.InputLatency.value_or(-1.0) *
                                                      TJackServer::SampleRate) +
                                         std::llround(Outcome.Figures.OutputLatency.value_or(-1.0) *
                                                      TJackServer::SampleRate);
                EXPECT_EQ(Result.Format, Truth.Format);
                ASSERT_EQ(Result.ChannelCount, Channels);
                for (int C = 0; C < Channels; ++C) {
                    EXPECT_EQ(Result.Channels[C].From, C) << "input channel " << C + 1;
                    EXPECT_EQ(Result.Channels[C].DelayFrames, Own) << "input channel " << C + 1;
                }
                EXPECT_FALSE(Result.ChannelMissing());
                EXPECT_EQ(Result.LostFrames, 0);
                EXPECT_EQ(Result.InsertedFrames, 0);
                EXPECT_GT(Result.RecordedFrames, 44100u);
                const std::vector<std::string> Faults = LoopFaults(Result, Patterns);
                if (!Patterns) {
                    EXPECT_EQ(Faults, std::vector<std::string>{});
                    EXPECT_NEAR(Result.LevelDb().value_or(-99.0), 0.0, 0.01);
                    continue;
                }
                EXPECT_EQ(Result.Exact(), Truth.Exact);
                EXPECT_EQ(Faults.empty(), Truth.Exact) << Joined(Faults, "; ");
                if (Truth.Exact)
                    continue;
                EXPECT_GT(Result.ChangedFrames, 0);
                EXPECT_EQ(Result.ChangesOneStepNearerZero, Truth.OneStepNearerZero);
                EXPECT_GT(Result.LargestChangeSteps, 0);
                EXPECT_LE(Result.LargestChangeSteps, Truth.LargestChangeAtMost);
                // What changed the samples is named, not left to a user to
                // take for a fault of the loop.
                EXPECT_NE(
                    Text.find(Truth.OneStepNearerZero
                                  ? "one step nearer zero: the audio library's scaling"
                                  : "within what rounding to a 32-bit float's 24 bits changes"),
                    std::string::npos);
            }
}

} // namespace
