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
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback/LoopAnalysis.h"
#include "loopback/LoopCallback.h"
#include "loopback/LoopFaults.h"
#include "loopback/LoopMeasure.h"
#include "loopback/LoopPlot.h"
#include "loopback/LoopRecorder.h"
#include "loopback/SampleFormat.h"
#include "Tandemomain/SharedState.h"
#include "text/JsonWriter.h"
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

// In every integer format the patterns tell eight channels apart and spell
// each frame over a pair of frames, carry the format's edges on each
// channel, and are never silence: no two channels play the same sample at
// one frame.
TEST(LoopSignal, IntegerPatternsSpellChannelAndFrameAndReachTheEdges)
{
    for (const TSampleFormat Format :
         {TSampleFormat::Int32, TSampleFormat::Int24, TSampleFormat::Int16}) {
        SCOPED_TRACE(FormatName(Format));
        const std::uint32_t Mask = BitsOf(Format) == 32 ? ~0u : (1u << BitsOf(Format)) - 1u;
        const std::uint32_t Lowest = (Mask >> 1) + 1u;
        const std::uint32_t Edges[] = {Lowest, Lowest - 1u,         Mask,
                                       1u,     0x5555'5555u & Mask, 0xAAAA'AAAAu & Mask};
        // From the start, and from past the first period of the frames spelled.
        for (const std::uint32_t First : {0u, 3u * SequencePeriodMask(Format) / 2u}) {
            for (int C = 0; C < MaxLoopChannels; ++C) {
                std::vector<std::uint32_t> Seen;
                for (std::uint32_t F = First; F < First + 4096; ++F) {
                    const std::uint32_t Bits = SequenceSample(Format, C, F);
                    ASSERT_NE(Bits, 0u) << F;
                    ASSERT_EQ(Bits & ~Mask, 0u) << F;
                    Seen.push_back(Bits);
                    for (int Other = 0; Other < C; ++Other)
                        ASSERT_NE(SequenceSample(Format, Other, F), Bits) << F;
                    int Channel = -1;
                    std::uint32_t Low = 0;
                    // Each pair whose odd frame is no edge spells its frame.
                    const bool Pair = F % 2 == 0 && F % 8 != 6;
                    ASSERT_EQ(DecodeSequencePair(Format, Bits, SequenceSample(Format, C, F + 1),
                                                 Channel, Low),
                              Pair)
                        << F;
                    if (Pair) {
                        EXPECT_EQ(Channel, C);
                        EXPECT_EQ(Low, F & SequencePeriodMask(Format));
                    }
                }
                for (const std::uint32_t Edge : Edges)
                    EXPECT_NE(std::find(Seen.begin(), Seen.end(), Edge), Seen.end())
                        << Hex(Edge) << " on channel " << C;
            }
        }
    }
}

// The noise is at -20 dBFS on both channels, and the two channels are
// different sequences; in each format it is the nearest sample to the
// float's value.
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
    for (const TSampleFormat Format : SampleFormats)
        for (std::uint32_t F = 0; F < 64; ++F) {
            const double Value = SampleValue(Format, SentSample(TLoopSignal::Noise, Format, 1, F));
            EXPECT_NEAR(Value, NoiseSample(1, F), 0.5 / 32768.0) << FormatName(Format);
        }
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

namespace {

// One side of a stream's buffers in any format, channel count and layout,
// read and written through the program's own sample cursor.
struct TFormatSide {
    TSampleFormat Format;
    bool NonInterleaved;
    int Channels;
    std::vector<std::byte> Bytes;
    std::vector<void*> Table;

    TFormatSide(TSampleFormat Format_, bool NonInterleaved_, int Channels_)
        : Format(Format_), NonInterleaved(NonInterleaved_), Channels(Channels_),
          Bytes(Frames * std::size_t(Channels_) * BytesOf(Format_), std::byte{0xA5})
    {
        for (int C = 0; C < Channels; ++C)
            Table.push_back(Bytes.data() + std::size_t(C) * Frames * BytesOf(Format));
    }
    void* Argument() { return NonInterleaved ? static_cast<void*>(Table.data()) : Bytes.data(); }
    std::byte* At(int Channel, unsigned long Frame)
    {
        const auto Cursor = SampleChannelOf(static_cast<std::byte*>(Argument()), NonInterleaved,
                                            Channels, Channel, Format);
        return Cursor.Start + Frame * Cursor.Stride;
    }
    std::uint32_t Get(int Channel, unsigned long Frame)
    {
        return ReadSample(Format, At(Channel, Frame));
    }
    void Set(int Channel, unsigned long Frame, std::uint32_t Bits)
    {
        WriteSample(Format, At(Channel, Frame), Bits);
    }
};

// What a simulated loop does to what the stream plays: each call's output
// comes back as the input of a call DelayCalls later, input channel I
// hearing output channel Route[I] (its own by default), with each sample
// edited on the way.
struct TSimulatedLoop {
    TSampleFormat Format = TSampleFormat::Float32;
    int Ins = 2, Outs = 2;
    bool InNon = false, OutNon = true;
    int DelayCalls = 3;
    std::vector<int> Route = {};
    // This call's output never comes back; before this one's, a call of
    // silence comes back.
    long DropCall = -1;
    long InsertCall = -1;
    std::function<std::uint32_t(std::uint32_t)> Edit = {};
};

struct TSimulatedRun {
    TLoopResult Result;
    // The progress read after the poll of the last call.
    TLoopProgress Progress;
    // Output channels past the loop that played anything but silence, and
    // looped ones that played anything but the signal.
    int NotSilent = 0;
    int NotTheSignal = 0;
};

TSimulatedRun RunSimulatedLoop(TLoopSignal Signal, const TSimulatedLoop& Loop, unsigned long Calls)
{
    constexpr double Rate = 44100.0;
    TLoopMeasure Measure(Signal, Loop.Format, Rate, double(Calls * Frames) / Rate);
    Measure.Restart(SetupFor(Loop.InNon, Loop.OutNon, Loop.Ins, Loop.Outs));
    const int Looped = std::min({Loop.Ins, Loop.Outs, MaxLoopChannels});
    using TCall = std::vector<std::vector<std::uint32_t>>; // per output channel, per frame
    const TCall Silence(std::size_t(Loop.Outs), std::vector<std::uint32_t>(Frames, 0u));
    std::deque<TCall> Wire(std::size_t(Loop.DelayCalls), Silence);
    TSimulatedRun Run;
    for (unsigned long Call = 0; Call < Calls; ++Call) {
        TFormatSide In(Loop.Format, Loop.InNon, Loop.Ins), Out(Loop.Format, Loop.OutNon, Loop.Outs);
        for (int C = 0; C < Loop.Ins; ++C) {
            const int From = C < int(Loop.Route.size()) ? Loop.Route[std::size_t(C)] : C;
            for (unsigned long F = 0; F < Frames; ++F) {
                std::uint32_t Bits =
                    From >= 0 && From < Loop.Outs ? Wire.front()[std::size_t(From)][F] : 0u;
                if (Loop.Edit && Bits != 0u)
                    Bits = Loop.Edit(Bits);
                In.Set(C, F, Bits);
            }
        }
        Wire.pop_front();
        LoopCallback(In.Argument(), Out.Argument(), Frames, nullptr, 0, Measure.CallbackData());
        TCall Played = Silence;
        for (int C = 0; C < Loop.Outs; ++C)
            for (unsigned long F = 0; F < Frames; ++F) {
                Played[std::size_t(C)][F] = Out.Get(C, F);
                const std::uint32_t Sent =
                    SentSample(Signal, Loop.Format, C, std::uint32_t(Call * Frames + F));
                if (C >= Looped)
                    Run.NotSilent += Played[std::size_t(C)][F] != 0u;
                else
                    Run.NotTheSignal += Played[std::size_t(C)][F] != Sent;
            }
        if (long(Call) == Loop.InsertCall)
            Wire.push_back(Silence);
        if (long(Call) != Loop.DropCall)
            Wire.push_back(Played);
        // A poll every 50 ms or so, as a run makes them.
        if (Call % 35 == 0)
            Measure.Poll();
    }
    Measure.Poll();
    Run.Progress = Measure.Progress();
    Run.Result = Measure.Finish();
    return Run;
}

std::string FormatTrace(TSampleFormat Format, TLoopSignal Signal)
{
    return std::string(FormatName(Format)) +
           (Signal == TLoopSignal::Noise ? " noise" : " patterns");
}

// Every format, through a loop that carries it bit for bit, with a delay, a
// dropout and an insertion: each counted to the frame, the delay found
// where it is, and the patterns exact. The progress a run reads while it
// runs says the same.
TEST(LoopFormats, EachFormatComesBackAndIsCountedToTheFrame)
{
    for (const TSampleFormat Format : SampleFormats)
        for (const TLoopSignal Signal : {TLoopSignal::Noise, TLoopSignal::Patterns}) {
            SCOPED_TRACE(FormatTrace(Format, Signal));
            struct TRow {
                const char* Name;
                long DropCall, InsertCall;
                std::int64_t Lost, Inserted, Delay;
            } const Rows[] = {
                {"clean", -1, -1, 0, 0, 3 * std::int64_t(Frames)},
                {"a call dropped", 300, -1, std::int64_t(Frames), 0, 2 * std::int64_t(Frames)},
                {"a call of silence inserted", -1, 300, 0, std::int64_t(Frames),
                 4 * std::int64_t(Frames)},
            };
            for (const TRow& Row : Rows) {
                SCOPED_TRACE(Row.Name);
                TSimulatedLoop Loop{.Format = Format};
                Loop.DropCall = Row.DropCall;
                Loop.InsertCall = Row.InsertCall;
                const TSimulatedRun Run = RunSimulatedLoop(Signal, Loop, 700);
                const TLoopResult& Result = Run.Result;
                SCOPED_TRACE(LoopResultText(Result));
                EXPECT_EQ(Run.NotTheSignal, 0);
                EXPECT_EQ(Result.Format, Format);
                EXPECT_EQ(Result.ChannelCount, 2);
                EXPECT_EQ(Result.DelayFrames(), Row.Delay);
                EXPECT_EQ(Result.LostFrames, Row.Lost);
                EXPECT_EQ(Result.InsertedFrames, Row.Inserted);
                EXPECT_EQ(Result.ChangedFrames, 0);
                EXPECT_FALSE(Result.ChannelMissing());
                EXPECT_FALSE(Result.ChannelsSwapped());
                if (Signal == TLoopSignal::Patterns) {
                    EXPECT_EQ(Result.Exact(), true);
                } else {
                    EXPECT_NEAR(Result.LevelDb().value_or(-99.0), 0.0, 0.01);
                }
                EXPECT_TRUE(Run.Progress.Found);
                EXPECT_EQ(Run.Progress.DelayFrames, Row.Delay);
                EXPECT_EQ(Run.Progress.LostFrames, Row.Lost);
                EXPECT_EQ(Run.Progress.InsertedFrames, Row.Inserted);
                EXPECT_EQ(LoopFaults(Result, Signal == TLoopSignal::Patterns).empty(),
                          Row.Lost == 0 && Row.Inserted == 0)
                    << Joined(LoopFaults(Result, true), "; ");
            }
        }
}

// The loop follows the stream's channels: a mono loop reports its one
// channel and misses none; four and eight channels each come back on their
// own; output channels past the inputs play silence, and inputs past the
// outputs are not recorded; two channels crossed in a multichannel loop are
// named.
TEST(LoopChannels, FollowTheStreamsChannels)
{
    struct TRow {
        const char* Name;
        int Ins, Outs;
        std::vector<int> Route;
        int Looped;
        bool Swapped;
    } const Rows[] = {
        {"mono", 1, 1, {}, 1, false},
        {"four", 4, 4, {}, 4, false},
        {"eight", 8, 8, {}, 8, false},
        {"two in, four out", 2, 4, {}, 2, false},
        {"four in, two out", 4, 2, {}, 2, false},
        {"ten each way", 10, 10, {}, MaxLoopChannels, false},
        {"four, the middle two crossed", 4, 4, {0, 2, 1, 3}, 4, true},
    };
    for (const TSampleFormat Format : {TSampleFormat::Float32, TSampleFormat::Int16})
        for (const TLoopSignal Signal : {TLoopSignal::Noise, TLoopSignal::Patterns})
            for (const TRow& Row : Rows) {
                SCOPED_TRACE(FormatTrace(Format, Signal) + ", " + Row.Name);
                TSimulatedLoop Loop{.Format = Format, .Ins = Row.Ins, .Outs = Row.Outs};
                Loop.Route = Row.Route;
                const TSimulatedRun Run = RunSimulatedLoop(Signal, Loop, 400);
                const TLoopResult& Result = Run.Result;
                const std::string Text = LoopResultText(Result);
                SCOPED_TRACE(Text);
                EXPECT_EQ(Run.NotSilent, 0);
                EXPECT_EQ(Run.NotTheSignal, 0);
                ASSERT_EQ(Result.ChannelCount, Row.Looped);
                for (int C = 0; C < Row.Looped; ++C) {
                    const int From = C < int(Row.Route.size()) ? Row.Route[std::size_t(C)] : C;
                    EXPECT_EQ(Result.Channels[C].From, From) << "input channel " << C + 1;
                    EXPECT_EQ(Result.Channels[C].DelayFrames, 3 * std::int64_t(Frames));
                }
                EXPECT_FALSE(Result.ChannelMissing());
                EXPECT_EQ(Result.ChannelsSwapped(), Row.Swapped);
                // The text and the JSON list the channels measured, no more.
                EXPECT_NE(Text.find("input channel " + std::to_string(Row.Looped) + ":"),
                          std::string::npos);
                EXPECT_EQ(Text.find("input channel " + std::to_string(Row.Looped + 1) + ":"),
                          std::string::npos);
                std::ostringstream Json;
                {
                    TJsonWriter Writer(Json);
                    WriteLoopResultJson(Writer, Result);
                }
                std::size_t Entries = 0;
                for (std::size_t At = Json.str().find("\"from\""); At != std::string::npos;
                     At = Json.str().find("\"from\"", At + 1))
                    ++Entries;
                EXPECT_EQ(Entries, std::size_t(Row.Looped)) << Json.str();
                std::ostringstream Svg;
                WriteLoopPlotSvg({{"run", Result}}, Svg);
                EXPECT_NE(Svg.str().find(" " + std::to_string(Row.Looped) + " "),
                          std::string::npos);
                const std::vector<std::string> Faults = LoopFaults(Result, true);
                const std::vector<std::string> Expected =
                    Row.Swapped ? std::vector<std::string>{"the channels came back swapped: input "
                                                           "channel 2 carries output channel 3, "
                                                           "input channel 3 output channel 2"}
                                : std::vector<std::string>{};
                EXPECT_EQ(Faults, Expected);
            }
}

// The integer formats through a float server: what the library's scaling
// does to a sample (one step nearer zero, on both sides for 16 bits and on
// the positive side for 24), and what its dither does (a few steps either
// way), is found in place, never passed, and told in plain words; a change
// of another kind is not put down to the library.
TEST(LoopFormats, TellTheLibrarysConversionFromOtherChanges)
{
    const auto Signed = [](TSampleFormat Format, std::uint32_t Bits) {
        const int Drop = 32 - BitsOf(Format);
        return std::int32_t(Bits << Drop) >> Drop;
    };
    const auto Bits = [](TSampleFormat Format, std::int64_t Value) {
        const std::uint32_t Mask = BitsOf(Format) == 32 ? ~0u : (1u << BitsOf(Format)) - 1u;
        return std::uint32_t(Value) & Mask;
    };
    struct TRow {
        const char* Name;
        TSampleFormat Format;
        // What the loop makes of a sample's value, and the n-th sample.
        std::function<std::int64_t(std::int64_t Value, std::uint64_t N)> Change;
        bool OneStep;
        std::int64_t Largest;
    } const Rows[] = {
        {"16 bits, scaled by 2^-15 and 32767", TSampleFormat::Int16,
         [](std::int64_t V, std::uint64_t) { return V > 0   ? V - 1
                                                    : V < 0 ? V + 1
                                                            : 0; }, true, 1},
        {"24 bits, the positive samples a step lower", TSampleFormat::Int24,
         [](std::int64_t V, std::uint64_t) { return V > 0 ? V - 1 : V; }, true, 1},
        {"16 bits, dithered by up to three steps", TSampleFormat::Int16,
         [](std::int64_t V, std::uint64_t N) {
             return std::clamp<std::int64_t>(V + std::int64_t(N * 2654435761u % 7) - 3, -32768,
                                             32767);
         },
         false, 3},
        {"32 bits, every sample two steps up", TSampleFormat::Int32,
         [](std::int64_t V, std::uint64_t) { return std::min<std::int64_t>(V + 2, 2147483647); },
         false, 2},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        std::uint64_t N = 0;
        TSimulatedLoop Loop{.Format = Row.Format};
        Loop.Edit = [&](std::uint32_t Sample) {
            return Bits(Row.Format, Row.Change(Signed(Row.Format, Sample), N++));
        };
        const TSimulatedRun Run = RunSimulatedLoop(TLoopSignal::Patterns, Loop, 500);
        const TLoopResult& Result = Run.Result;
        const std::string Text = LoopResultText(Result);
        SCOPED_TRACE(Text);
        EXPECT_EQ(Result.DelayFrames(), 3 * std::int64_t(Frames));
        EXPECT_EQ(Result.LostFrames, 0);
        EXPECT_EQ(Result.InsertedFrames, 0);
        EXPECT_GT(Result.ChangedFrames, 0);
        EXPECT_EQ(Result.Exact(), false);
        EXPECT_EQ(Result.ChangesOneStepNearerZero, Row.OneStep);
        EXPECT_EQ(Result.LargestChangeSteps, Row.Largest);
        const std::vector<TLoopFault> Faults = CodedLoopFaults(Result, true);
        ASSERT_EQ(Faults.size(), 1u);
        EXPECT_EQ(Faults[0].Code, "loop_changed");
        const bool Library = Faults[0].Text.find("audio library") != std::string::npos;
        EXPECT_EQ(Library, Row.OneStep) << Faults[0].Text;
        EXPECT_EQ(Text.find("audio library") != std::string::npos, Row.OneStep);
        if (!Row.OneStep) {
            EXPECT_NE(Faults[0].Text.find("at most " + Counted(Row.Largest, "step", "steps")),
                      std::string::npos)
                << Faults[0].Text;
        }
    }
}

} // namespace
