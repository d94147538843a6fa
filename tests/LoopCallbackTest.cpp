// SPDX-License-Identifier: MIT

// The loop callback in every buffer layout, driven as PortAudio drives it,
// with a loop made here that hands each call's output back as the input of
// a later call: what it plays must be the signal, sample for sample, and
// what it records must be what the loop brought back.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "loopback/LoopAnalysis.h"
#include "loopback/LoopCallback.h"
#include "loopback/LoopFaults.h"
#include "loopback/LoopMeasure.h"
#include "loopback/LoopRecorder.h"
#include "Tandemomain/SharedState.h"
#include "text/Number.h"

using namespace tandemo;

namespace {

constexpr unsigned long Frames = 64;

// One side's buffers for Channels channels in either layout.
struct TSide {
    bool NonInterleaved;
    int Channels;
    std::vector<std::uint32_t> Samples;
    std::vector<void*> Table;

    TSide(bool NonInterleaved_, int Channels_)
        : NonInterleaved(NonInterleaved_), Channels(Channels_),
          Samples(Frames * std::size_t(Channels_), 0xDEAD'BEEFu)
    {
        for (int C = 0; C < Channels; ++C)
            Table.push_back(Samples.data() + std::size_t(C) * Frames);
    }
    void* Argument() { return NonInterleaved ? static_cast<void*>(Table.data()) : Samples.data(); }
    std::uint32_t& At(int Channel, unsigned long Frame)
    {
        return NonInterleaved ? Samples[std::size_t(Channel) * Frames + Frame]
                              : Samples[Frame * std::size_t(Channels) + std::size_t(Channel)];
    }
};

TDuplexSetup SetupFor(bool InNon, bool OutNon, int Ins = 2, int Outs = 2)
{
    TDuplexSetup Setup;
    Setup.InputNonInterleaved = InNon;
    Setup.OutputNonInterleaved = OutNon;
    Setup.InputChannels = Ins;
    Setup.OutputChannels = Outs;
    Setup.FramesPerCallback = int(Frames);
    return Setup;
}

struct TLayout {
    bool InNon;
    bool OutNon;
};

class LoopCallbackLayouts : public testing::TestWithParam<TLayout> {};

TEST_P(LoopCallbackLayouts, PlaysTheSignalAndRecordsWhatComesBack)
{
    const auto [InNon, OutNon] = GetParam();
    for (const TLoopSignal Signal : {TLoopSignal::Noise, TLoopSignal::Patterns}) {
        SCOPED_TRACE(Signal == TLoopSignal::Noise ? "noise" : "patterns");
        // Room for 40 calls; the loop gives each output back three calls
        // later, so the first three calls record silence.
        TLoopRecorder Recorder(Signal, 44100.0, 40.0 * Frames / 44100.0);
        ASSERT_EQ(Recorder.Capacity(), 40 * Frames);
        Recorder.Restart(SetupFor(InNon, OutNon));
        std::deque<std::vector<std::uint32_t>> Wire(3, std::vector<std::uint32_t>(2 * Frames, 0u));
        PaStreamCallbackTimeInfo Time{0.0, 0.0, 0.0};
        for (unsigned long Call = 0; Call < 45; ++Call) {
            TSide In(InNon, 2), Out(OutNon, 2);
            for (int C = 0; C < 2; ++C)
                for (unsigned long F = 0; F < Frames; ++F)
                    In.At(C, F) = Wire.front()[std::size_t(C) * Frames + F];
            Wire.pop_front();
            Time.currentTime = 0.5 + double(Call);
            ASSERT_EQ(LoopCallback(In.Argument(), Out.Argument(), Frames, &Time, 0, &Recorder),
                      paContinue);
            EXPECT_EQ(StreamClock.Read(), Time.currentTime);
            std::vector<std::uint32_t> Played(2 * Frames);
            for (int C = 0; C < 2; ++C)
                for (unsigned long F = 0; F < Frames; ++F) {
                    const std::uint32_t Frame = std::uint32_t(Call * Frames + F);
                    // Silence once the recording is full.
                    const std::uint32_t Expected = Call < 40 ? SentSample(Signal, C, Frame) : 0u;
                    ASSERT_EQ(Out.At(C, F), Expected) << "channel " << C << " frame " << Frame;
                    Played[std::size_t(C) * Frames + F] = Out.At(C, F);
                }
            Wire.push_back(Played);
            EXPECT_EQ(Recorder.Recorded(), std::min<unsigned long>(Call + 1, 40) * Frames);
        }
        EXPECT_TRUE(Recorder.Full());

        const TLoopRecording Recording = Recorder.Recording();
        ASSERT_EQ(Recording.Frames(), 40 * Frames);
        for (int C = 0; C < 2; ++C)
            for (std::uint32_t F = 0; F < Recording.Frames(); ++F)
                ASSERT_EQ(Recording.Samples[C][F],
                          F < 3 * Frames ? 0u : SentSample(Signal, C, F - 3 * Frames))
                    << "channel " << C << " frame " << F;
        const TLoopResult Result = AnalyseLoop(Recording);
        EXPECT_EQ(Result.DelayFrames(), 3 * std::int64_t(Frames));
        EXPECT_EQ(LoopFaults(Result, true), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(AllFour, LoopCallbackLayouts,
                         testing::Values(TLayout{false, false}, TLayout{false, true},
                                         TLayout{true, false}, TLayout{true, true}),
                         [](const testing::TestParamInfo<TLayout>& Info) {
                             return std::string(Info.param.InNon ? "InNon" : "InInt") +
                                    (Info.param.OutNon ? "OutNon" : "OutInt");
                         });

// The edges of a call: no input buffer records silence, no output buffer is
// left alone, an output channel past the two inputs the loop has plays
// silence, and no time info clears the clock.
TEST(LoopCallback, EdgesOfACall)
{
    TLoopRecorder Recorder(TLoopSignal::Patterns, 1000.0, 1.0);
    Recorder.Restart(SetupFor(false, true, 2, 3));
    TSide In(false, 2), Out(true, 3);
    for (int C = 0; C < 2; ++C)
        for (unsigned long F = 0; F < Frames; ++F)
            In.At(C, F) = SequenceSample(C, std::uint32_t(F));

    EXPECT_EQ(LoopCallback(nullptr, Out.Argument(), Frames, nullptr, 0, &Recorder), paContinue);
    EXPECT_EQ(StreamClock.Read(), std::nullopt);
    for (unsigned long F = 0; F < Frames; ++F) {
        EXPECT_EQ(Out.At(0, F), SequenceSample(0, std::uint32_t(F)));
        EXPECT_EQ(Out.At(1, F), SequenceSample(1, std::uint32_t(F)));
        EXPECT_EQ(Out.At(2, F), 0u);
    }
    const std::vector<std::uint32_t> Before = Out.Samples;
    EXPECT_EQ(LoopCallback(In.Argument(), nullptr, Frames, nullptr, 0, &Recorder), paContinue);
    EXPECT_EQ(Out.Samples, Before);
    EXPECT_EQ(LoopCallback(In.Argument(), Out.Argument(), 0, nullptr, 0, &Recorder), paContinue);
    EXPECT_EQ(Recorder.Recorded(), 2 * Frames);

    const TLoopRecording Recording = Recorder.Recording();
    for (int C = 0; C < 2; ++C)
        for (unsigned long F = 0; F < Frames; ++F) {
            EXPECT_EQ(Recording.Samples[C][F], 0u);
            EXPECT_EQ(Recording.Samples[C][Frames + F], SequenceSample(C, std::uint32_t(F)));
        }

    // A restart forgets the last stream.
    Recorder.Restart(SetupFor(true, false));
    EXPECT_EQ(Recorder.Recorded(), 0u);
    EXPECT_EQ(Recorder.Recording().Frames(), 0u);
}

// A measurement as a run drives it: the callback records into its ring,
// the run polls now and then, and the analysis follows what each poll hands
// over. Ten seconds go round the ring more than once, and a call's worth of
// frames the loop drops late in the run must be found as exactly as in a
// whole recording; polls that stop for longer than the ring holds lose
// frames to the analysis, and say so.
TEST(LoopMeasure, FollowsTheRingAsItIsPolled)
{
    for (const bool Late : {false, true}) {
        SCOPED_TRACE(Late ? "polls held up" : "polls in time");
        constexpr double Rate = 44100.0;
        constexpr unsigned long Calls = 6890; // ten seconds
        TLoopMeasure Measure(TLoopSignal::Patterns, TSampleFormat::Float32, Rate,
                             double(Calls * Frames) / Rate);
        Measure.Restart(SetupFor(true, true));
        std::deque<std::vector<std::uint32_t>> Wire(3, std::vector<std::uint32_t>(2 * Frames, 0u));
        for (unsigned long Call = 0; Call < Calls; ++Call) {
            TSide In(true, 2), Out(true, 2);
            for (int C = 0; C < 2; ++C)
                for (unsigned long F = 0; F < Frames; ++F)
                    In.At(C, F) = Wire.front()[std::size_t(C) * Frames + F];
            Wire.pop_front();
            LoopCallback(In.Argument(), Out.Argument(), Frames, nullptr, 0, Measure.CallbackData());
            std::vector<std::uint32_t> Played(2 * Frames);
            for (int C = 0; C < 2; ++C)
                for (unsigned long F = 0; F < Frames; ++F)
                    Played[std::size_t(C) * Frames + F] = Out.At(C, F);
            // At nine seconds the loop drops a call's worth.
            if (Call != 6200)
                Wire.push_back(Played);
            // A poll every 50 ms or so; the held-up run makes none between
            // one and ten seconds.
            if (Call % 35 == 0 && (!Late || Call < 690))
                Measure.Poll();
        }
        const TLoopResult Result = Measure.Finish();
        SCOPED_TRACE(LoopResultText(Result));
        EXPECT_EQ(Result.RecordedFrames, Calls * Frames);
        if (Late) {
            EXPECT_GT(Result.UnreadFrames, 0);
            continue;
        }
        EXPECT_EQ(Result.UnreadFrames, 0);
        EXPECT_EQ(Result.DelayFrames(), 3 * std::int64_t(Frames));
        EXPECT_EQ(Result.SettlingFrames, 0);
        EXPECT_EQ(Result.LostFrames, std::int64_t(Frames));
        ASSERT_EQ(Result.Events.size(), 1u);
        EXPECT_EQ(Result.Events[0].DelayBefore, 3 * std::int64_t(Frames));
        EXPECT_EQ(Result.Events[0].DelayAfter, 2 * std::int64_t(Frames));
        EXPECT_EQ(Result.InsertedFrames, 0);
        EXPECT_EQ(Result.Exact(), true);
    }
}

// The pattern signal spells channel and frame in every ordinary sample,
// carries each special value on both channels, and is never silence.
TEST(LoopSignal, PatternsSpellChannelAndFrame)
{
    for (int C = 0; C < 2; ++C)
        for (std::uint32_t F = 0; F < 4096; ++F) {
            const std::uint32_t Bits = SequenceSample(C, F);
            EXPECT_NE(Bits, 0u);
            int Channel = -1;
            std::uint32_t Low = 0;
            EXPECT_EQ(DecodeSequenceSample(Bits, Channel, Low), F % 8 != 7) << F;
            if (F % 8 != 7) {
                EXPECT_EQ(Channel, C);
                EXPECT_EQ(Low, F);
            }
        }
    for (const std::uint32_t Special : {0x8000'0000u, 0x0000'0001u, 0x7F80'0001u, 0x7FC0'1234u})
        for (int C = 0; C < 2; ++C) {
            bool Found = false;
            for (std::uint32_t F = 7; F < 128 && !Found; F += 8)
                Found = SequenceSample(C, F) == Special;
            EXPECT_TRUE(Found) << Hex(Special) << " on channel " << C;
        }
}

// The noise is at -20 dBFS on both channels, and the two channels are
// different sequences.
TEST(LoopSignal, NoiseIsQuietAndDifferentPerChannel)
{
    double Energy = 0.0, Cross = 0.0;
    constexpr std::uint32_t Count = 44100;
    for (std::uint32_t F = 0; F < Count; ++F) {
        const float Left = NoiseSample(0, F), Right = NoiseSample(1, F);
        EXPECT_EQ(std::abs(Left), 0.1f);
        Energy += double(Left) * Left;
        Cross += double(Left) * Right;
    }
    EXPECT_NEAR(10.0 * std::log10(Energy / Count), -20.0, 0.01);
    EXPECT_LT(std::abs(Cross / Energy), 0.02);
}

// The callback and a reader on two threads, the reader as late as it can
// be: a frame it accepts must be the one recorded, never one the callback
// wrote over while the reader copied it (a callback in progress rewrites
// the oldest slots of the ring before it publishes anything).
TEST(LoopRecorder, ALateReaderNeverAcceptsAFrameBeingWrittenOver)
{
    constexpr std::uint32_t Ring = 1024;
    constexpr unsigned long Callback = 256;
    constexpr int Callbacks = 4000;
    TLoopRecorder Recorder(TLoopSignal::Noise, 48000.0, TLoopFrames{Callbacks * Callback},
                           TLoopFrames{Ring});
    TDuplexSetup Setup = SetupFor(false, false);
    Setup.FramesPerCallback = int(Callback);
    Recorder.Restart(Setup);
    // Each recorded sample spells its frame, channel 1 turned over.
    const auto Spelled = [](int Channel, std::uint32_t Frame) {
        return Channel == 0 ? Frame : ~Frame;
    };
    std::atomic<bool> Done{false};
    std::thread Writer([&] {
        std::vector<std::uint32_t> In(2 * Callback);
        for (std::uint32_t Call = 0; Call < std::uint32_t(Callbacks); ++Call) {
            for (std::uint32_t I = 0; I < Callback; ++I)
                for (int C = 0; C < 2; ++C)
                    In[2 * I + std::size_t(C)] = Spelled(C, Call * std::uint32_t(Callback) + I);
            Recorder.Process(In.data(), nullptr, Callback);
            // The time between two callbacks of a real stream.
            std::this_thread::yield();
        }
        Done.store(true);
    });
    // Reads a frame behind the ring's end (the first slots the next callback
    // writes over) and, as a reader in time would, half a ring behind.
    struct TLag {
        std::uint32_t Behind;
        std::int64_t Accepted = 0, Overwritten = 0;
    };
    TLag Lags[] = {{Ring - 1}, {Ring / 2}};
    std::uint32_t Got[2][16];
    std::uint32_t* const Out[2] = {Got[0], Got[1]};
    for (int Turn = 0; !Done.load(); ++Turn) {
        TLag& Lag = Lags[Turn % 2];
        const std::uint32_t Recorded = Recorder.Recorded();
        if (Recorded < Ring)
            continue;
        const std::uint32_t From = Recorded - Lag.Behind;
        const std::uint32_t Count = std::min<std::uint32_t>(16, Lag.Behind);
        if (!Recorder.Read(From, Count, Out))
            continue;
        ++Lag.Accepted;
        bool Wrong = false;
        for (std::uint32_t F = 0; F < Count; ++F)
            for (int C = 0; C < 2; ++C)
                Wrong = Wrong || Got[C][F] != Spelled(C, From + F);
        Lag.Overwritten += Wrong;
    }
    Writer.join();
    for (const TLag& Lag : Lags) {
        SCOPED_TRACE(std::to_string(Lag.Behind) + " frames behind");
        std::cout << "[ ring ] " << Lag.Behind << " frames behind: " << Lag.Accepted
                  << " reads accepted, " << Lag.Overwritten << " of them overwritten\n";
        EXPECT_EQ(Lag.Overwritten, 0);
    }
    // A reader half a ring behind is never refused.
    EXPECT_GT(Lags[1].Accepted, 0);
}

} // namespace
