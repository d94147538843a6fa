// SPDX-License-Identifier: MIT

// The loop analysis against recordings made up here, where every answer is
// known: each case describes what a loop did to the played signal (its
// delay from a given frame on, silence, gain and noise, channels crossed),
// the recording is built from that description, and the analysis must tell
// the description back.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "LoopAnalysis.h"

using namespace tandemo;

namespace {

constexpr double Rate = 44100.0;
constexpr std::int64_t Frames = 22050;
constexpr std::int64_t Delay = 297;
constexpr std::int64_t Silence = -1;

// From recorded frame From on, each frame is the played frame Delay earlier,
// or silence.
struct TPiece {
    std::int64_t From;
    std::int64_t Delay;
};

enum class TOnly { Both, Noise, Patterns };

struct TCase {
    const char* Name;
    std::vector<TPiece> Pieces;
    int Source[LoopChannels] = {0, 1}; // played channel per recorded one, -1 none
    TOnly Only = TOnly::Both;
    double Gain = 1.0;      // noise only: what an analogue path does
    double Hiss = 0.0;      // RMS of noise added
    std::int64_t Flip = -1; // patterns only: frame whose channel 0 sample has a bit flipped
    TPiece Hush = {0, 0};   // recorded channel 1 silent from From for Delay frames
    // Recorded channel 1 keeps the delay it had before From for Delay more
    // frames, as after an xrun that moved one channel's block a period later.
    TPiece Late = {0, 0};
    // What the analysis must find.
    std::optional<std::int64_t> DelayFrames;
    std::int64_t Lost = 0, LostStretches = 0;
    std::int64_t Inserted = 0, InsertedStretches = 0;
    bool Swapped = false, Missing = false, Passed = true;
    std::int64_t Changed = 0;
};

const TCase Cases[] = {
    {.Name = "a clean loop", .Pieces = {{0, Delay}}, .DelayFrames = Delay},
    {.Name = "a loop closed only after the start",
     .Pieces = {{0, Silence}, {5024, Delay}},
     .DelayFrames = Delay,
     .Lost = 5024 - Delay,
     .LostStretches = 1},
    {.Name = "a dropped block",
     .Pieces = {{0, Delay}, {8000, Delay - 64}},
     .DelayFrames = Delay - 64,
     .Lost = 64,
     .LostStretches = 1},
    {.Name = "a block lost to silence",
     .Pieces = {{0, Delay}, {8000, Silence}, {8064, Delay}},
     .DelayFrames = Delay,
     .Lost = 64,
     .LostStretches = 1},
    {.Name = "inserted silence",
     .Pieces = {{0, Delay}, {8000, Silence}, {8064, Delay + 64}},
     .DelayFrames = Delay + 64,
     .Inserted = 64,
     .InsertedStretches = 1},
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
     .InsertedStretches = 1},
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
     .Gain = 0.5,
     .Hiss = 0.005,
     .DelayFrames = Delay},
    {.Name = "an analogue copy that inverts, with a drop",
     .Pieces = {{0, Delay}, {8000, Delay - 64}},
     .Only = TOnly::Noise,
     .Gain = -0.25,
     .Hiss = 0.002,
     .DelayFrames = Delay - 64,
     .Lost = 64,
     .LostStretches = 1},
    {.Name = "a block lost on one channel only",
     .Pieces = {{0, Delay}},
     .Hush = {12'000, 64},
     .DelayFrames = Delay,
     .Lost = 64,
     .LostStretches = 1},
    {.Name = "a faint analogue copy, as loud as its noise, with a drop",
     .Pieces = {{0, Delay}, {8000, Delay - 64}},
     .Only = TOnly::Noise,
     .Gain = 0.1,
     .Hiss = 0.01,
     .DelayFrames = Delay - 64,
     .Lost = 64,
     .LostStretches = 1},
    {.Name = "one channel catching up with a drop a period late",
     .Pieces = {{0, Delay}, {8000, Delay - 128}},
     .Only = TOnly::Patterns,
     .Late = {8000, 128},
     .DelayFrames = Delay - 128,
     // Each played frame of the 256 is missing on one channel; the last late
     // frame holds on both channels a special pattern that fits either delay.
     .Lost = 255,
     .LostStretches = 1},
    {.Name = "one sample changed",
     .Pieces = {{0, Delay}},
     .Only = TOnly::Patterns,
     .Flip = 10'000,
     .DelayFrames = Delay,
     .Passed = false,
     .Changed = 1},
};

// What the loop of Case returns on recorded channel Channel, frame Frame.
float Returned(const TCase& Case, TLoopSignal Signal, int Channel, std::int64_t Frame,
               std::mt19937& Random)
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
    if (Signal == TLoopSignal::Patterns) {
        if (Frame == Case.Flip && Channel == 0)
            Bits ^= 0x0000'0100u;
        return std::bit_cast<float>(Bits);
    }
    std::normal_distribution<float> Hiss(0.0f, float(Case.Hiss));
    return float(Case.Gain) * std::bit_cast<float>(Bits) + (Case.Hiss > 0.0 ? Hiss(Random) : 0.0f);
}

TLoopRecording Record(const TCase& Case, TLoopSignal Signal)
{
    TLoopRecording Recording;
    Recording.Signal = Signal;
    Recording.SampleRate = Rate;
    std::mt19937 Random(16);
    for (int C = 0; C < LoopChannels; ++C)
        for (std::int64_t F = 0; F < Frames; ++F)
            Recording.Samples[C].push_back(
                std::bit_cast<std::uint32_t>(Returned(Case, Signal, C, F, Random)));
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
        const TLoopResult Result = AnalyseLoop(Record(Case, Signal), {.MaxDelayFrames = 2000});
        EXPECT_EQ(Result.RecordedFrames, std::uint32_t(Frames));
        EXPECT_EQ(Result.DelayFrames(), Case.DelayFrames);
        EXPECT_EQ(Result.NothingCameBack(), !Case.DelayFrames.has_value());
        EXPECT_EQ(Result.LostFrames, Case.Lost);
        EXPECT_EQ(Result.LostStretches, Case.LostStretches);
        EXPECT_EQ(Result.InsertedFrames, Case.Inserted);
        EXPECT_EQ(Result.InsertedStretches, Case.InsertedStretches);
        EXPECT_EQ(Result.ChannelsSwapped(), Case.Swapped);
        EXPECT_EQ(Result.ChannelMissing(), Case.Missing || !Case.DelayFrames);
        EXPECT_EQ(Result.Passed(), Case.Passed);
        for (int C = 0; C < LoopChannels; ++C)
            EXPECT_EQ(Result.Channels[C].From, Case.Source[C]) << "recorded channel " << C;
        if (Signal == TLoopSignal::Patterns) {
            EXPECT_EQ(Result.ChangedFrames, Case.Changed);
            EXPECT_EQ(Result.Exact(), Case.Changed == 0 && !Case.Swapped && !Case.Missing &&
                                          Case.DelayFrames.has_value());
        } else {
            EXPECT_EQ(Result.Exact(), std::nullopt);
        }
        if (Case.DelayFrames) {
            ASSERT_TRUE(Result.LevelDb());
            EXPECT_NEAR(*Result.LevelDb(), 20.0 * std::log10(std::abs(Case.Gain)), 0.5);
        } else {
            EXPECT_EQ(Result.LevelDb(), std::nullopt);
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
    Back.LostFrames = 64;
    Back.LostStretches = 1;
    const std::string Json = LoopResultJson(Back);
    for (const char* Pair :
         {"\"delay_frames\": 480", "\"delay_ms\": 10.00", "\"exact\": true", "\"lost_frames\": 64",
          "\"inserted_frames\": 0", "\"level_db\": 0.00", "\"channels_swapped\": false",
          "\"nothing_came_back\": false", "\"passed\": true"})
        EXPECT_NE(Json.find(Pair), std::string::npos) << Pair << " in " << Json;
    const std::string Text = LoopResultText(Back);
    EXPECT_NE(Text.find("delay 480 frames (10.00 ms)"), std::string::npos) << Text;
    EXPECT_NE(Text.find("lost: 64 frames in 1 stretch\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("bit exact: yes"), std::string::npos) << Text;

    TLoopResult Nothing;
    Nothing.SampleRate = 48000.0;
    const std::string Empty = LoopResultJson(Nothing);
    for (const char* Pair : {"\"delay_frames\": null", "\"exact\": null", "\"level_db\": null",
                             "\"nothing_came_back\": true", "\"passed\": false"})
        EXPECT_NE(Empty.find(Pair), std::string::npos) << Pair << " in " << Empty;
    EXPECT_NE(LoopResultText(Nothing).find("nothing came back"), std::string::npos);
    Nothing.Signal = TLoopSignal::Patterns;
    EXPECT_NE(LoopResultJson(Nothing).find("\"exact\": false"), std::string::npos);
}

} // namespace
