// SPDX-License-Identifier: MIT

// The loop analysis against recordings made up here, where every answer is
// known: each case describes what a loop did to the played signal (its
// delay from a given frame on, silence, gain and noise, channels crossed,
// samples changed), the recording is built from that description, and the
// analysis must tell the description back.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "loopback/LoopAnalysis.h"
#include "loopback/LoopFaults.h"
#include "loopback/LoopPlot.h"
#include "text/JsonWriter.h"
#include "text/Number.h"

using namespace tandemo;

namespace {

constexpr double Rate = 44100.0;
// The cases' loops are stereo, as the window's configurations are.
constexpr int Stereo = 2;
constexpr std::int64_t Frames = 22050;
constexpr std::int64_t Delay = 297;
constexpr std::int64_t Silence = -1;

// From recorded frame From on, each frame is the played frame Delay earlier,
// or silence.
struct TPiece {
    std::int64_t From;
    std::int64_t Delay;
};

// A loop between two clocks: from frame Start on, every Every frames the
// delay moves by Step (a frame dropped or repeated).
std::vector<TPiece> Drifting(std::int64_t Start, std::int64_t Every, std::int64_t Step,
                             std::int64_t Length)
{
    std::vector<TPiece> Pieces{{0, Delay}};
    for (std::int64_t At = Start, D = Delay + Step; At < Length; At += Every, D += Step)
        Pieces.push_back({At, D});
    return Pieces;
}

enum class TOnly { Both, Noise, Patterns };

// A place where the loop broke, as the analysis must give it.
struct TBreak {
    std::int64_t At;
    std::int64_t Lost, Inserted;
    std::int64_t Before, After;
};

struct TCase {
    const char* Name;
    std::vector<TPiece> Pieces;
    std::int64_t Length = Frames;
    int Source[Stereo] = {0, 1}; // played channel per recorded one, -1 none
    TOnly Only = TOnly::Both;
    // Noise only: what an analogue path does to each channel, and the RMS
    // of noise it adds.
    double Gain[Stereo] = {1.0, 1.0};
    double Hiss = 0.0;
    // Noise only: a loop that resamples between two clocks, its delay
    // growing by this many parts per million, smoothly, from Delay on.
    double Creep = 0.0;
    TPiece Hush = {0, 0}; // recorded channel 1 silent from From for Delay frames
    // Recorded channel 1 keeps the delay it had before From for Delay more
    // frames, as after an xrun that moved one channel's block a period later.
    TPiece Late = {0, 0};
    // The patterns: what the loop does to a recorded sample after all else;
    // the frames it changes are the changed frames the analysis must find.
    std::function<std::uint32_t(int Channel, std::int64_t Frame, std::uint32_t Bits)> Edit = {};
    // What the analysis must find.
    std::optional<std::int64_t> DelayFrames;
    std::int64_t Settling = 0;
    std::int64_t Lost = 0, LostStretches = 0;
    std::int64_t Inserted = 0, InsertedStretches = 0;
    bool Swapped = false, Missing = false, Passed = true;
    std::int64_t Changed = 0;
    // The patterns' changed frames only to within this share.
    double ChangedShare = 0.0;
    std::vector<TBreak> Breaks = {};
    // Through noise as loud as the signal, the edges of a break, and so the
    // frames lost with it, are found only to this many frames.
    std::int64_t Edge = 0;
    bool Inverted[Stereo] = {};
    double LevelDb[Stereo] = {0.0, 0.0};
    double DriftPpm = 0.0;
    std::int64_t DriftFrames = 0;
    // A recorded channel that carries the signal in a form the analysis must
    // not take for it.
    int Unfound = -1;
    bool Unrecognised = false;
    bool TooShort = false;
    std::uint32_t MaxDelay = 2000;
};

const TCase Cases[] = {
    {.Name = "a clean loop", .Pieces = {{0, Delay}}, .DelayFrames = Delay},
    {.Name = "a loop closed only after the start",
     .Pieces = {{0, Silence}, {5024, Delay}},
     .DelayFrames = Delay,
     .Settling = 5024 - Delay},
    {.Name = "a dropped block",
     .Pieces = {{0, Delay}, {8000, Delay - 64}},
     .DelayFrames = Delay - 64,
     .Lost = 64,
     .LostStretches = 1,
     .Breaks = {{8000, 64, 0, Delay, Delay - 64}}},
    {.Name = "one dropped frame",
     .Pieces = {{0, Delay}, {8000, Delay - 1}},
     .DelayFrames = Delay - 1,
     .Lost = 1,
     .LostStretches = 1,
     .Breaks = {{8000, 1, 0, Delay, Delay - 1}}},
    {.Name = "a tenth of a second dropped",
     .Pieces = {{0, 4410 + Delay}, {8000, Delay}},
     .Length = 44100,
     .DelayFrames = Delay,
     .Settling = 0,
     .Lost = 4410,
     .LostStretches = 1,
     .Breaks = {{8000, 4410, 0, 4410 + Delay, Delay}},
     .MaxDelay = 6000},
    {.Name = "a dropout in the first stretch searched",
     .Pieces = {{0, Silence}, {600, Delay}, {700, Delay - 1}},
     .DelayFrames = Delay - 1,
     .Settling = 600 - Delay,
     .Lost = 1,
     .LostStretches = 1,
     .Breaks = {{700, 1, 0, Delay, Delay - 1}}},
    {.Name = "a block lost to silence",
     .Pieces = {{0, Delay}, {8000, Silence}, {8064, Delay}},
     .DelayFrames = Delay,
     .Lost = 64,
     .LostStretches = 1,
     .Breaks = {{8000, 64, 0, Delay, Delay}}},
    {.Name = "inserted silence",
     .Pieces = {{0, Delay}, {8000, Silence}, {8064, Delay + 64}},
     .DelayFrames = Delay + 64,
     .Inserted = 64,
     .InsertedStretches = 1,
     .Breaks = {{8000, 0, 64, Delay, Delay + 64}}},
    {.Name = "one frame of silence inserted",
     .Pieces = {{0, Delay}, {8000, Silence}, {8001, Delay + 1}},
     .DelayFrames = Delay + 1,
     .Inserted = 1,
     .InsertedStretches = 1,
     .Breaks = {{8000, 0, 1, Delay, Delay + 1}}},
    {.Name = "a tenth of a second of silence inserted",
     .Pieces = {{0, Delay}, {8000, Silence}, {12410, Delay + 4410}},
     .Length = 44100,
     .DelayFrames = Delay + 4410,
     .Inserted = 4410,
     .InsertedStretches = 1,
     .Breaks = {{8000, 0, 4410, Delay, Delay + 4410}},
     .MaxDelay = 6000},
    {.Name = "a block played twice",
     .Pieces = {{0, Delay}, {8000, Delay + 128}},
     .DelayFrames = Delay + 128,
     .Inserted = 128,
     .InsertedStretches = 1},
    {.Name = "a drop, then silence inserted, then the loop gone",
     .Pieces =
         {{0, Delay}, {6400, Delay - 192}, {9600, Silence}, {9664, Delay - 128}, {16000, Silence}},
     .DelayFrames = Delay - 128,
     .Lost = 192 + (Frames - 16000),
     .LostStretches = 2,
     .Inserted = 64,
     .InsertedStretches = 1,
     .Breaks = {{6400, 192, 0, Delay, Delay - 192},
                {9600, 0, 64, Delay - 192, Delay - 128},
                {16000, Frames - 16000, 0, Delay - 128, Delay - 128}}},
    {.Name = "a loop between two clocks, a frame dropped every 4410",
     .Pieces = Drifting(2000, 4410, -1, 44100),
     .Length = 44100,
     .DelayFrames = Delay,
     .DriftPpm = -1e6 / 4410,
     .DriftFrames = 10},
    {.Name = "a loop between two clocks, a frame repeated every 50000",
     .Pieces = Drifting(20000, 50000, 1, 132300),
     .Length = 132300,
     .DelayFrames = Delay,
     .DriftPpm = 20.0,
     .DriftFrames = 3,
     .MaxDelay = 500},
    {.Name = "a loop that resamples, 20 ppm slow",
     .Pieces = {{0, Delay}},
     .Length = 441000,
     .Only = TOnly::Noise,
     .Hiss = 0.01,
     .Creep = 20.0,
     .DelayFrames = Delay,
     .Edge = 1,
     // Samples half way between two of the noise's come back fainter.
     .LevelDb = {-2.7, -2.7},
     .DriftPpm = 20.0,
     .DriftFrames = 9,
     .MaxDelay = 500},
    {.Name = "a loop that resamples, 200 ppm fast",
     .Pieces = {{0, Delay}},
     .Length = 132300,
     .Only = TOnly::Noise,
     .Creep = -200.0,
     .DelayFrames = Delay,
     .LevelDb = {-2.6, -2.6},
     .DriftPpm = -200.0,
     .DriftFrames = 26,
     .MaxDelay = 500},
    {.Name = "a delay of five seconds",
     .Pieces = {{0, 220500}},
     .Length = 240000,
     .DelayFrames = 220500,
     .MaxDelay = 0},
    {.Name = "a delay longer than the search",
     .Pieces = {{0, 3000}},
     .Length = 30000,
     .Only = TOnly::Noise,
     .DelayFrames = std::nullopt,
     .Passed = false,
     .TooShort = true},
    {.Name = "swapped channels",
     .Pieces = {{0, Delay}},
     .Source = {1, 0},
     .DelayFrames = Delay,
     .Swapped = true,
     .Passed = false},
    {.Name = "a missing channel",
     .Pieces = {{0, Delay}},
     .Source = {0, -1},
     .DelayFrames = Delay,
     .Missing = true,
     .Passed = false},
    {.Name = "one channel on both",
     .Pieces = {{0, Delay}},
     .Source = {0, 0},
     .DelayFrames = Delay,
     .Missing = true,
     .Passed = false},
    {.Name = "nothing",
     .Pieces = {{0, Delay}},
     .Source = {-1, -1},
     .DelayFrames = std::nullopt,
     .Passed = false},
    {.Name = "an analogue copy with gain and noise",
     .Pieces = {{0, Delay}},
     .Only = TOnly::Noise,
     .Gain = {0.5, 0.5},
     .Hiss = 0.005,
     .DelayFrames = Delay,
     .LevelDb = {-6.02, -6.02}},
    {.Name = "one channel 6 dB down, the other 6 dB up",
     .Pieces = {{0, Delay}},
     .Only = TOnly::Noise,
     .Gain = {0.5, 2.0},
     .DelayFrames = Delay,
     .LevelDb = {-6.02, 6.02}},
    {.Name = "one channel inverted",
     .Pieces = {{0, Delay}},
     .Only = TOnly::Noise,
     .Gain = {1.0, -1.0},
     .DelayFrames = Delay,
     .Inverted = {false, true}},
    {.Name = "a channel 380 dB up",
     .Pieces = {{0, Delay}},
     .Only = TOnly::Noise,
     .Gain = {1e19, 1.0},
     .DelayFrames = Delay,
     .LevelDb = {380.0, 0.0}},
    {.Name = "noise louder than the signal, with a drop",
     .Pieces = {{0, Delay}, {8000, Delay - 64}},
     .Length = 44100,
     .Only = TOnly::Noise,
     .Hiss = 0.3,
     .DelayFrames = Delay - 64,
     .Lost = 64,
     .LostStretches = 1,
     .Edge = 200},
    {.Name = "an analogue copy that inverts, with a drop",
     .Pieces = {{0, Delay}, {8000, Delay - 64}},
     .Only = TOnly::Noise,
     .Gain = {-0.25, -0.25},
     .Hiss = 0.002,
     .DelayFrames = Delay - 64,
     .Lost = 64,
     .LostStretches = 1,
     .Inverted = {true, true},
     .LevelDb = {-12.04, -12.04}},
    {.Name = "a block lost on one channel only",
     .Pieces = {{0, Delay}},
     .Hush = {12'000, 64},
     .DelayFrames = Delay,
     .Lost = 64,
     .LostStretches = 1},
    {.Name = "a faint analogue copy, as loud as its noise, with a drop",
     .Pieces = {{0, Delay}, {8000, Delay - 64}},
     .Only = TOnly::Noise,
     .Gain = {0.1, 0.1},
     .Hiss = 0.01,
     .DelayFrames = Delay - 64,
     .Lost = 64,
     .LostStretches = 1,
     .Edge = 100,
     .LevelDb = {-20.0, -20.0}},
    {.Name = "one channel catching up with a drop a period late",
     .Pieces = {{0, Delay}, {8000, Delay - 128}},
     .Only = TOnly::Patterns,
     .Late = {8000, 128},
     .DelayFrames = Delay - 128,
     // Each of 256 played frames is missing on one channel.
     .Lost = 256,
     .LostStretches = 1},
    {.Name = "one sample with a bit flipped",
     .Pieces = {{0, Delay}},
     .Only = TOnly::Patterns,
     .Edit = [](int C, std::int64_t F,
                std::uint32_t Bits) { return C == 0 && F == 10'000 ? Bits ^ 0x0000'0100u : Bits; },
     .DelayFrames = Delay,
     .Passed = false,
     .Changed = 1},
    {.Name = "one sample set to +0",
     .Pieces = {{0, Delay}},
     .Only = TOnly::Patterns,
     .Edit = [](int C, std::int64_t F,
                std::uint32_t Bits) { return C == 1 && F == 10'000 ? 0u : Bits; },
     .DelayFrames = Delay,
     .Passed = false,
     .Changed = 1},
    {.Name = "one frame set to +0",
     .Pieces = {{0, Delay}},
     .Only = TOnly::Patterns,
     .Edit = [](int, std::int64_t F, std::uint32_t Bits) { return F == 10'001 ? 0u : Bits; },
     .DelayFrames = Delay,
     .Passed = false,
     .Changed = 1},
    {.Name = "denormals flushed to zero",
     .Pieces = {{0, Delay}},
     .Only = TOnly::Patterns,
     .Edit = [](int, std::int64_t,
                std::uint32_t Bits) { return (Bits & 0x7F80'0000u) == 0 ? 0u : Bits; },
     .DelayFrames = Delay,
     .Passed = false},
    {.Name = "one channel inverted, bit for bit",
     .Pieces = {{0, Delay}},
     .Only = TOnly::Patterns,
     .Edit = [](int C, std::int64_t,
                std::uint32_t Bits) { return C == 1 && Bits != 0u ? Bits ^ 0x8000'0000u : Bits; },
     .DelayFrames = Delay,
     .Passed = false,
     .Inverted = {false, true}},
    {.Name = "one channel at half the level, bit for bit",
     .Pieces = {{0, Delay}},
     .Only = TOnly::Patterns,
     .Edit =
         [](int C, std::int64_t, std::uint32_t Bits) {
             const float Value = std::bit_cast<float>(Bits);
             return C == 0 && Bits != 0u ? std::bit_cast<std::uint32_t>(Value * 0.5f) : Bits;
         },
     .DelayFrames = Delay,
     .Passed = false,
     .LevelDb = {-6.02, 0.0}},
    {.Name = "one channel scaled beyond recognition",
     .Pieces = {{0, Delay}},
     .Only = TOnly::Patterns,
     .Edit =
         [](int C, std::int64_t, std::uint32_t Bits) {
             const float Value = std::bit_cast<float>(Bits);
             return C == 0 && Bits != 0u ? std::bit_cast<std::uint32_t>(Value * 0.7f) : Bits;
         },
     .DelayFrames = Delay,
     .Missing = true,
     .Passed = false,
     // Every frame that is not silence, also the few a scaling leaves
     // alone (an infinity, a NaN).
     .ChangedShare = 0.1,
     .Unfound = 0,
     .Unrecognised = true},
};

// What the loop of Case returns on recorded channel Channel, frame Frame:
// the played sample it carries, and what the loop then makes of it.
std::uint32_t Carried(const TCase& Case, TLoopSignal Signal, int Channel, std::int64_t Frame)
{
    const bool Late =
        Channel == 1 && Frame >= Case.Late.From && Frame < Case.Late.From + Case.Late.Delay;
    std::int64_t Shift = Silence;
    for (const TPiece& Piece : Case.Pieces)
        if (Frame >= Piece.From && !(Late && Piece.From >= Case.Late.From))
            Shift = Piece.Delay;
    const int From = Case.Source[Channel];
    const std::int64_t Sent = Frame - Shift;
    std::uint32_t Bits = 0;
    if (From >= 0 && Shift != Silence && Sent >= 0)
        Bits = SentSample(Signal, From, std::uint32_t(Sent));
    if (Channel == 1 && Frame >= Case.Hush.From && Frame < Case.Hush.From + Case.Hush.Delay)
        Bits = 0u;
    return Bits;
}

float Returned(const TCase& Case, TLoopSignal Signal, int Channel, std::int64_t Frame,
               std::uint32_t Bits, std::mt19937& Random)
{
    if (Signal == TLoopSignal::Patterns)
        return std::bit_cast<float>(Case.Edit ? Case.Edit(Channel, Frame, Bits) : Bits);
    if (Case.Creep != 0.0) {
        // Between two played samples, in proportion.
        const double Sent = double(Frame) - double(Delay) - Case.Creep * 1e-6 * double(Frame);
        const std::int64_t Before = std::int64_t(std::floor(Sent));
        const double Part = Sent - double(Before);
        if (Before < 0)
            return 0.0f;
        Bits = std::bit_cast<std::uint32_t>(
            float((1.0 - Part) * NoiseSample(Channel, std::uint32_t(Before)) +
                  Part * NoiseSample(Channel, std::uint32_t(Before + 1))));
    }
    std::normal_distribution<float> Hiss(0.0f, float(Case.Hiss));
    return float(Case.Gain[Channel]) * std::bit_cast<float>(Bits) +
           (Case.Hiss > 0.0 ? Hiss(Random) : 0.0f);
}

// The recording of Case's loop, and in Changed the frames whose samples the
// loop's edit changed on some channel.
TLoopRecording Record(const TCase& Case, TLoopSignal Signal, std::int64_t& Changed)
{
    TLoopRecording Recording;
    Recording.Signal = Signal;
    Recording.SampleRate = Rate;
    std::mt19937 Random(16);
    std::vector<bool> Edited(std::size_t(Case.Length));
    for (int C = 0; C < Stereo; ++C)
        for (std::int64_t F = 0; F < Case.Length; ++F) {
            const std::uint32_t Bits = Carried(Case, Signal, C, F);
            const std::uint32_t Back =
                std::bit_cast<std::uint32_t>(Returned(Case, Signal, C, F, Bits, Random));
            Recording.Samples[C].push_back(Back);
            if (Back != Bits)
                Edited[std::size_t(F)] = true;
        }
    Changed = Signal == TLoopSignal::Patterns && Case.Edit
                  ? std::int64_t(std::count(Edited.begin(), Edited.end(), true))
                  : Case.Changed;
    return Recording;
}

class LoopAnalysis : public testing::TestWithParam<TLoopSignal> {};

TEST_P(LoopAnalysis, TellsWhatTheLoopDid)
{
    const TLoopSignal Signal = GetParam();
    for (const TCase& Case : Cases) {
        if ((Case.Only == TOnly::Noise && Signal != TLoopSignal::Noise) ||
            (Case.Only == TOnly::Patterns && Signal != TLoopSignal::Patterns))
            continue;
        SCOPED_TRACE(Case.Name);
        std::int64_t Changed = 0;
        const TLoopResult Result =
            AnalyseLoop(Record(Case, Signal, Changed), {.MaxDelayFrames = Case.MaxDelay});
        SCOPED_TRACE(LoopResultText(Result));
        std::cerr << Case.Name << "\n" << LoopResultText(Result);
        EXPECT_EQ(Result.RecordedFrames, std::uint32_t(Case.Length));
        EXPECT_EQ(Result.DelayFrames(), Case.DelayFrames);
        EXPECT_EQ(Result.NothingCameBack(), !Case.DelayFrames.has_value());
        EXPECT_NEAR(double(Result.SettlingFrames), double(Case.Settling), double(Case.Edge));
        EXPECT_NEAR(double(Result.LostFrames), double(Case.Lost), double(Case.Edge));
        EXPECT_EQ(Result.LostStretches, Case.LostStretches);
        EXPECT_EQ(Result.InsertedFrames, Case.Inserted);
        EXPECT_EQ(Result.InsertedStretches, Case.InsertedStretches);
        EXPECT_EQ(Result.ChannelsSwapped(), Case.Swapped);
        EXPECT_EQ(Result.ChannelMissing(), Case.Missing || !Case.DelayFrames);
        // The loop's one judgement, as the verdict takes it: a loop that
        // lost, inserted or drifted did not work, whatever else held.
        const bool Worked =
            Case.Passed && Case.Lost == 0 && Case.Inserted == 0 && Case.DriftFrames == 0;
        EXPECT_EQ(LoopFaults(Result, Signal == TLoopSignal::Patterns).empty(), Worked)
            << Joined(LoopFaults(Result, Signal == TLoopSignal::Patterns), "; ");
        EXPECT_EQ(Result.SearchTooShort, Case.TooShort);
        EXPECT_NEAR(Result.DriftPpm, Case.DriftPpm, 0.01 * std::abs(Case.DriftPpm));
        EXPECT_EQ(Result.DriftFrames, Case.DriftFrames);
        EXPECT_EQ(Result.Channels[0].Unrecognised || Result.Channels[1].Unrecognised,
                  Case.Unrecognised);
        for (int C = 0; C < Stereo; ++C) {
            SCOPED_TRACE("recorded channel " + std::to_string(C));
            const TLoopChannel& Channel = Result.Channels[C];
            EXPECT_EQ(Channel.From, Case.TooShort || Case.Unfound == C ? -1 : Case.Source[C]);
            if (Channel.From < 0)
                continue;
            EXPECT_EQ(Channel.Inverted, Case.Inverted[C]);
            // Right to a hundredth of a decibel where the noise allows.
            const double Within = Case.Hiss > 0.1                        ? 0.5
                                  : Case.Hiss > 0.0 || Case.Creep != 0.0 ? 0.1
                                                                         : 0.01;
            EXPECT_NEAR(Channel.LevelDb, Case.LevelDb[C], Within);
        }
        if (!Case.Breaks.empty()) {
            EXPECT_EQ(Result.Events.size(), Case.Breaks.size());
            for (std::size_t I = 0; I < Case.Breaks.size() && I < Result.Events.size(); ++I) {
                const TBreak& Break = Case.Breaks[I];
                const TLoopEvent& Event = Result.Events[I];
                // Where the frames on either side fit both delays, the break
                // lies anywhere among them.
                EXPECT_NEAR(double(Event.At), double(Break.At), 32.0) << "break " << I;
                EXPECT_EQ(Event.Lost, Break.Lost) << "break " << I;
                EXPECT_EQ(Event.Inserted, Break.Inserted) << "break " << I;
                EXPECT_EQ(Event.DelayBefore, Break.Before) << "break " << I;
                EXPECT_EQ(Event.DelayAfter, Break.After) << "break " << I;
            }
        }
        if (Signal == TLoopSignal::Patterns) {
            EXPECT_NEAR(double(Result.ChangedFrames), double(Changed),
                        Case.ChangedShare * double(Changed));
            EXPECT_EQ(Result.Exact(), Changed == 0 && !Case.Swapped && !Case.Missing &&
                                          Case.DelayFrames.has_value());
        } else {
            EXPECT_EQ(Result.Exact(), std::nullopt);
        }
        // Through noise louder than the signal the channels' levels scatter
        // too much to agree on one.
        const bool SameLevel = std::abs(Case.LevelDb[0] - Case.LevelDb[1]) < 0.01;
        if (Case.DelayFrames && !Case.Missing && !Case.Swapped && SameLevel && Case.Hiss <= 0.1) {
            EXPECT_NEAR(Result.LevelDb().value_or(-999.0), Case.LevelDb[0], 0.1);
        } else if (!SameLevel || !Case.DelayFrames) {
            EXPECT_EQ(Result.LevelDb(), std::nullopt) << "no one level for channels apart";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, LoopAnalysis,
                         testing::Values(TLoopSignal::Noise, TLoopSignal::Patterns),
                         [](const testing::TestParamInfo<TLoopSignal>& Info) {
                             return Info.param == TLoopSignal::Noise ? "Noise" : "Patterns";
                         });

} // namespace

namespace {

std::string LoopResultJson(const TLoopResult& Result)
{
    std::ostringstream Out;
    {
        TJsonWriter Json(Out);
        WriteLoopResultJson(Json, Result);
    }
    return Out.str();
}

// The text and JSON forms of a result: the figures the command line prints,
// and a clear "nothing came back" with nulls where there is no figure.
TEST(LoopReport, SaysWhatCameBackOrThatNothingDid)
{
    TLoopResult Back;
    Back.Signal = TLoopSignal::Patterns;
    Back.SampleRate = 48000.0;
    Back.RecordedFrames = 96000;
    Back.Channels[0] = {0, 480, 0.0};
    Back.Channels[1] = {1, 480, 0.0};
    Back.SettlingFrames = 960;
    Back.LostFrames = 64;
    Back.LostStretches = 1;
    Back.Events = {{24000, 64, 0, 544, 480}};
    const std::string Json = LoopResultJson(Back);
    for (const char* Pair :
         {"\"delay_frames\": 480", "\"delay_ms\": 10", "\"exact\": true", "\"lost_frames\": 64",
          "\"settling_frames\": 960", "\"inserted_frames\": 0", "\"level_db\": 0",
          "\"channels_swapped\": false", "\"nothing_came_back\": false", "\"at_frame\": 24000",
          "\"at_ms\": 500", "\"delay_before_frames\": 544",
          // Output channels are counted from 1, as the text counts them.
          "\"from\": 1,", "\"from\": 2,"})
        EXPECT_NE(Json.find(Pair), std::string::npos) << Pair << " in " << Json;
    // The configuration's verdict is the loop's only judgement.
    EXPECT_EQ(Json.find("passed"), std::string::npos) << Json;
    const std::string Text = LoopResultText(Back);
    EXPECT_NE(Text.find("delay 480 frames (10.00 ms)"), std::string::npos) << Text;
    EXPECT_NE(Text.find("lost: 64 frames in 1 stretch\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("at 0.50 s: 64 frames lost, delay 544 then 480"), std::string::npos)
        << Text;
    EXPECT_NE(Text.find("settling: 960 frames (20.00 ms)"), std::string::npos) << Text;
    EXPECT_NE(Text.find("bit exact: yes"), std::string::npos) << Text;

    // A level that differs per channel is given per channel only.
    Back.Channels[1].LevelDb = 6.02;
    EXPECT_NE(LoopResultJson(Back).find("\"level_db\": null"), std::string::npos);
    EXPECT_NE(LoopResultJson(Back).find("\"level_db\": 6.02"), std::string::npos);

    TLoopResult Nothing;
    Nothing.SampleRate = 48000.0;
    const std::string Empty = LoopResultJson(Nothing);
    for (const char* Pair : {"\"delay_frames\": null", "\"exact\": null", "\"level_db\": null",
                             "\"nothing_came_back\": true"})
        EXPECT_NE(Empty.find(Pair), std::string::npos) << Pair << " in " << Empty;
    EXPECT_NE(LoopResultText(Nothing).find("nothing came back"), std::string::npos);
    Nothing.Signal = TLoopSignal::Patterns;
    EXPECT_NE(LoopResultJson(Nothing).find("\"exact\": false"), std::string::npos);
}

// Each fault in words that name its cause, and none for a loop that held.
TEST(LoopFaults, NameEachCause)
{
    TLoopResult Clean;
    Clean.Signal = TLoopSignal::Patterns;
    Clean.SampleRate = 44100.0;
    Clean.Channels[0] = {0, 128, 0.0};
    Clean.Channels[1] = {1, 128, 0.0};
    Clean.SettlingFrames = 512;
    EXPECT_EQ(LoopFaults(Clean, true), std::vector<std::string>{})
        << "frames before the loop first came back are no fault";

    struct TFault {
        const char* Name;
        std::function<void(TLoopResult&)> Make;
        bool Exact;
        std::vector<std::string> Faults;
    } const Faults[] = {
        {"inverted, bit for bit",
         [](TLoopResult& R) {
             R.Channels[1].Inverted = true;
             R.ChangedFrames = 44100;
         },
         true,
         {"input channel 2 came back with its polarity inverted", "44100 frames changed"}},
        {"inverted through noise",
         [](TLoopResult& R) { R.Channels[1].Inverted = true; },
         false,
         {}},
        {"one frame changed",
         [](TLoopResult& R) { R.ChangedFrames = 1; },
         true,
         {"1 frame changed"}},
        {"drift",
         [](TLoopResult& R) {
             R.DriftPpm = -226.76;
             R.DriftFrames = 20;
             R.DriftSteps = 20;
         },
         true,
         {"the delay shrank steadily by 226.8 ppm (20 frames dropped one by one): input and "
          "output run on different clocks"}},
        {"dropouts and insertions",
         [](TLoopResult& R) {
             R.LostFrames = 4410;
             R.LostStretches = 1;
             R.InsertedFrames = 1;
             R.InsertedStretches = 1;
         },
         false,
         {"4410 frames lost in 1 stretch", "1 frame inserted in 1 stretch"}},
        {"changed beyond recognition",
         [](TLoopResult& R) {
             R.Channels[0] = {};
             R.Channels[0].Unrecognised = true;
             R.ChangedFrames = 88000;
         },
         true,
         {"input channel 1 came back with every sample changed"}},
        {"a delay beyond the search",
         [](TLoopResult& R) {
             R.Signal = TLoopSignal::Noise;
             R.Channels[0] = {};
             R.Channels[1] = {};
             R.SearchTooShort = true;
             R.SearchedDelayFrames = 88200;
         },
         false,
         {"nothing of the signal came back within a delay of 2.00 s, though sound did: a loop "
          "with a longer delay needs a longer run (--seconds), up to 6 s of delay are "
          "searched"}},
    };
    for (const TFault& Fault : Faults) {
        SCOPED_TRACE(Fault.Name);
        TLoopResult Result = Clean;
        Fault.Make(Result);
        EXPECT_EQ(LoopFaults(Result, Fault.Exact), Fault.Faults);
    }
}

// The picture of a run: a panel per configuration, titled with what the
// run came to, each break marked where it happened with its figures, and
// the delay drawn where it was.
TEST(LoopPlot, MarksEachBreakWhereItHappened)
{
    TCase Case{.Name = "a drop and an insertion",
               .Pieces = {{0, Delay}, {8000, Delay - 64}, {12000, Silence}, {12100, Delay + 36}},
               .DelayFrames = Delay + 36};
    std::int64_t Changed = 0;
    const TLoopResult Result = AnalyseLoop(Record(Case, TLoopSignal::Noise, Changed));
    ASSERT_EQ(Result.Events.size(), 2u) << LoopResultText(Result);
    std::ostringstream Svg;
    WriteLoopPlotSvg({{"configuration 0", Result}, {"configuration 1", TLoopResult{}}}, Svg);
    const std::string Text = Svg.str();
    EXPECT_EQ(Text.rfind("<svg", 0), 0u);
    EXPECT_NE(Text.find("</svg>"), std::string::npos);
    EXPECT_NE(Text.find("configuration 0: delay 333 frames, lost 64, inserted 100"),
              std::string::npos)
        << Text;
    EXPECT_NE(Text.find("configuration 1: nothing came back"), std::string::npos);
    // A break 8000 frames into 22050 lies 8000/22050 of the way across.
    const std::size_t Line = Text.find("<line x1='");
    ASSERT_NE(Line, std::string::npos);
    EXPECT_NEAR(std::stod(Text.substr(Line + 10)), 70.0 + 8000.0 / 22050.0 * (900.0 - 90.0), 1.0);
    EXPECT_NE(Text.find("64 lost, 0 inserted, delay 297 then 233"), std::string::npos);
    EXPECT_NE(Text.find("0 lost, 100 inserted, delay 233 then 333"), std::string::npos);
}

// What came back besides the signal: nothing through a clean loop, and a
// sine at a peak of 0.2 added to the noise (at -20 dBFS) stands about 3 dB
// above it (the sine's power 0.02 to the noise's 0.01).
TEST(LoopAnalysis, TellsAForeignSignalInTheLoop)
{
    constexpr std::uint32_t Length = 44100;
    constexpr std::uint32_t Lag = 300;
    for (const double Sine : {0.0, 0.2}) {
        SCOPED_TRACE("sine at a peak of " + std::to_string(Sine));
        TLoopRecording Recording;
        Recording.Signal = TLoopSignal::Noise;
        Recording.SampleRate = 44100.0;
        double Played = 0.0, Added = 0.0;
        for (int C = 0; C < Stereo; ++C)
            for (std::uint32_t F = 0; F < Length; ++F) {
                const double Noise = F >= Lag ? NoiseSample(C, F - Lag) : 0.0;
                const double Foreign =
                    Sine * std::sin(2.0 * std::numbers::pi * 997.0 * F / 44100.0);
                if (F >= Lag) {
                    Played += Noise * Noise;
                    Added += Foreign * Foreign;
                }
                Recording.Samples[C].push_back(
                    std::bit_cast<std::uint32_t>(float(Noise + Foreign)));
            }
        const TLoopResult Result = AnalyseLoop(Recording);
        ASSERT_EQ(Result.DelayFrames(), Lag) << LoopResultText(Result);
        for (int C = 0; C < Stereo; ++C) {
            ASSERT_TRUE(Result.Channels[C].ResidualDb.has_value());
            if (Sine == 0.0)
                EXPECT_EQ(*Result.Channels[C].ResidualDb, ResidualFloorDb);
            else
                EXPECT_NEAR(*Result.Channels[C].ResidualDb, 10.0 * std::log10(Added / Played), 0.5);
        }
        EXPECT_EQ(Result.ForeignSignal(), Sine > 0.0);
        const std::string Text = LoopResultText(Result);
        const std::string Json = LoopResultJson(Result);
        if (Sine == 0.0) {
            EXPECT_NE(Text.find("  channel 1: residual none (bit for bit)\n"), std::string::npos)
                << Text;
            EXPECT_NE(Json.find("\"residual_db\": -200"), std::string::npos) << Json;
            EXPECT_EQ(ForeignSignalNote(Result), "");
        } else {
            // Text and JSON give the same tenth of a decibel.
            const std::string Figure = Fixed(*Result.Channels[0].ResidualDb, 1);
            EXPECT_NE(Text.find("  channel 1: residual " + Figure + " dB relative to the signal\n"),
                      std::string::npos)
                << Text;
            const std::size_t At = Json.find("\"residual_db\": ");
            ASSERT_NE(At, std::string::npos) << Json;
            EXPECT_EQ(std::stod(Json.substr(At + 15)), std::stod(Figure)) << Json;
            EXPECT_NE(ForeignSignalNote(Result).find("input channel 1 " + Figure + " dB"),
                      std::string::npos)
                << ForeignSignalNote(Result);
        }
    }
}

// The pieces of a plot's SVG that carry Class: their x, y and text.
struct TPlotText {
    double X, Y;
    std::string Text;
};
std::vector<TPlotText> PlotTexts(const std::string& Svg, const std::string& Class)
{
    std::vector<TPlotText> Found;
    const std::string Mark = "<text class='" + Class + "' x='";
    for (std::size_t At = Svg.find(Mark); At != std::string::npos; At = Svg.find(Mark, At + 1)) {
        const std::size_t YAt = Svg.find("y='", At) + 3;
        const std::size_t TextAt = Svg.find('>', At) + 1;
        Found.push_back({std::stod(Svg.substr(At + Mark.size())), std::stod(Svg.substr(YAt)),
                         Svg.substr(TextAt, Svg.find('<', TextAt) - TextAt)});
    }
    return Found;
}

TEST(LoopPlot, ReadsClearly)
{
    TLoopResult R;
    R.SampleRate = 44100.0;
    R.RecordedFrames = 88200; // 2 s
    R.Channels[0] = {0, 100, 0.0};
    R.Channels[1] = {1, 100, 0.0};
    // Three breaks a few frames apart, whose labels would print over each
    // other on one row.
    R.Events = {{44100, 500, 0, 600, 100}, {44110, 117, 0, 100, 0}, {44120, 0, 3, 0, 3}};
    R.LostFrames = 617;
    R.InsertedFrames = 3;
    std::ostringstream Svg;
    WriteLoopPlotSvg({{"run", R}}, Svg);
    const std::string Text = Svg.str();

    const std::vector<TPlotText> Labels = PlotTexts(Text, "break");
    ASSERT_EQ(Labels.size(), 3u) << Text;
    for (std::size_t I = 0; I < Labels.size(); ++I)
        for (std::size_t J = I + 1; J < Labels.size(); ++J) {
            // Each character is at most 6.5 px wide at the labels' size.
            const auto Right = [](const TPlotText& L) { return L.X + 6.5 * double(L.Text.size()); };
            const bool Apart = Labels[I].Y != Labels[J].Y || Right(Labels[I]) <= Labels[J].X ||
                               Right(Labels[J]) <= Labels[I].X;
            EXPECT_TRUE(Apart) << Labels[I].Text << " and " << Labels[J].Text;
        }

    // A 2 s axis in steps of half a second.
    std::vector<std::string> Ticks;
    for (const TPlotText& Tick : PlotTexts(Text, "tick"))
        Ticks.push_back(Tick.Text);
    EXPECT_EQ(Ticks, (std::vector<std::string>{"0.0", "0.5", "1.0", "1.5", "2.0"}));
    R.RecordedFrames = 441000; // 10 s
    std::ostringstream Ten;
    WriteLoopPlotSvg({{"run", R}}, Ten);
    Ticks.clear();
    for (const TPlotText& Tick : PlotTexts(Ten.str(), "tick"))
        Ticks.push_back(Tick.Text);
    EXPECT_EQ(Ticks, (std::vector<std::string>{"0", "2", "4", "6", "8", "10"}));

    // The legend names only what is drawn.
    const std::string Legend = PlotTexts(Text, "legend").at(0).Text;
    EXPECT_EQ(Legend.find("shaded"), std::string::npos) << Legend;
    EXPECT_NE(Legend.find("red line: frames lost"), std::string::npos) << Legend;
    EXPECT_NE(Legend.find("blue line: frames inserted"), std::string::npos) << Legend;
    R.SettlingFrames = 2000;
    R.Events.clear();
    std::ostringstream Settling;
    WriteLoopPlotSvg({{"run", R}}, Settling);
    const std::string Shaded = PlotTexts(Settling.str(), "legend").at(0).Text;
    EXPECT_NE(Shaded.find("start-up shaded"), std::string::npos) << Shaded;
    EXPECT_EQ(Shaded.find("frames lost"), std::string::npos) << Shaded;

    // Two channels with the same figures: the second drawn dashed and apart.
    R.Timeline = {{0, 441000, {100, 100}, {100, 100}, {0.0, 0.0}}};
    std::ostringstream Equal;
    WriteLoopPlotSvg({{"run", R}}, Equal);
    std::vector<std::string> Paths;
    for (std::size_t At = Equal.str().find("<path d='"); At != std::string::npos;
         At = Equal.str().find("<path d='", At + 1))
        Paths.push_back(Equal.str().substr(At, Equal.str().find("/>", At) - At));
    ASSERT_EQ(Paths.size(), 4u);
    EXPECT_NE(Paths[0].substr(0, Paths[0].find("' fill")),
              Paths[1].substr(0, Paths[1].find("' fill")));
    EXPECT_NE(Paths[1].find("stroke-dasharray='6 3'"), std::string::npos) << Paths[1];
}

} // namespace
