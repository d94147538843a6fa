// SPDX-License-Identifier: MIT

#pragma once

// The pieces the loop analysis is made of: the recent past of the
// recording, what a recorded channel is found to carry and how each frame
// of it is judged against a delay, the search over all delays, and the
// bookkeeping of the places where the loop broke.

#include <complex>
#include <cstdint>
#include <vector>

#include "loopback/LoopAnalysis.h"

namespace tandemo {

// The last Size frames of the recording (a power of two) on each of its
// Channels channels, which the analysis looks back and ahead in, with a
// mark per frame for a frame that came back changed on some channel.
struct THistory {
    explicit THistory(std::uint32_t Size);
    // Room for Count channels, every frame silence.
    void Restart(int Count);
    std::uint32_t Size;
    std::uint32_t Mask;
    int Channels = 0;
    std::vector<std::uint32_t> Samples[MaxLoopChannels];
    std::vector<std::uint8_t> Changed;
    std::int64_t Written = 0;

    std::uint32_t At(int Channel, std::int64_t Frame) const
    {
        return Samples[Channel][std::size_t(Frame & Mask)];
    }
    // The oldest frame still held.
    std::int64_t Oldest() const { return Written > Size ? Written - Size : 0; }
};

// What a recorded channel carries once found: which played channel, and
// what the loop does to it.
struct TCarrier {
    int From = -1;
    // The noise: +1 or -1 for a loop that turns the polarity over, the gain's
    // magnitude, and the correlation the signal was found with (0 to 1).
    double Sign = 1.0;
    double Gain = 1.0;
    double Found = 1.0;
    // The patterns: bits every ordinary sample came back with flipped (the
    // sign), and the change of their exponent (a gain of a power of two).
    std::uint32_t Flip = 0;
    int Shift = 0;

    bool operator==(const TCarrier&) const = default;
};

// Whether a recorded sample is the played sample Sent of Carrier's channel,
// as the loop changes it: +1 it is, -1 it is not (or is silence). An
// integer pattern sample is, also when it lies within a few steps of it
// (SequenceTolerance): there, but changed.
int NoiseScore(const TCarrier& Carrier, std::uint32_t Bits, std::int64_t Sent);
int PatternScore(TSampleFormat Format, const TCarrier& Carrier, std::uint32_t Bits,
                 std::int64_t Sent);
// A sample too quiet to be the signal.
bool NoiseSilent(const TCarrier& Carrier, std::uint32_t Bits);

// How far an integer sample of Format lies from the one sent, in steps.
std::int64_t StepsApart(TSampleFormat Format, std::uint32_t Got, std::uint32_t Sent);
// An integer sample that came back one step nearer zero than the one sent.
bool OneStepNearerZero(TSampleFormat Format, std::uint32_t Got, std::uint32_t Sent);

// The carrier and the delay the pattern signal spells at recorded frame
// Frame of channel C, or false. A float sample changed only by a flipped
// sign or a gain of a power of two still spells channel and frame in its
// mantissa; an integer one spells them with the frame after it.
bool SpelledCarrier(TSampleFormat Format, const THistory& History, int C, std::int64_t Frame,
                    TCarrier& Carrier, std::int64_t& Delay);

// The noise's correlation over recorded frames [Start, Start + Length) of
// Channel with the played ones Delay earlier, as Carrier carries them.
double NoiseFit(const THistory& History, int Channel, const TCarrier& Carrier, std::int64_t Start,
                std::int64_t Length, std::int64_t Delay);

// The search over every delay at once, by fast Fourier transform: the
// played channel and delay that best match a stretch of each recorded
// channel.
class TNoiseSearch {
public:
    // Stretches of up to Window frames (a power of two).
    explicit TNoiseSearch(std::uint32_t Window);

    struct TFound {
        int From = -1;
        std::int64_t Delay = 0;
        double Correlation = 0.0; // -1 to 1
        double Gain = 0.0;        // what the loop does to the level, signed
    };
    // Room for Channels recorded channels.
    void Restart(int Channels);
    // For each recorded channel with Wanted set, over delays MinDelay to
    // MaxDelay (and no further back than half the stretch before the first
    // played frame), against each played channel.
    void Search(const THistory& History, std::int64_t Start, std::int64_t Length,
                std::int64_t MinDelay, std::int64_t MaxDelay, const bool Wanted[MaxLoopChannels],
                TFound Found[MaxLoopChannels]);
    std::uint32_t Window() const { return Half; }

private:
    void Transform(std::vector<std::complex<double>>& Data, bool Inverse) const;
    // The played channels FirstPlayed and the one after it (PlayedCount 2)
    // or FirstPlayed alone (1), whose spectrum Played holds for delays First
    // to First + Window - 1, against each wanted recorded channel.
    void SearchAgainst(std::int64_t First, int FirstPlayed, int PlayedCount, std::int64_t Deepest,
                       std::int64_t Shallowest, const bool Wanted[MaxLoopChannels],
                       const double Energy[], const double Scale[], double PlayedEnergy,
                       TFound Found[MaxLoopChannels]);
    // Recorded frames [Start, Start + Length) of channel C, scaled to a peak
    // of one (Scale), into Got[C] as their spectrum; their energy scaled.
    double TakeRecorded(const THistory& History, int C, std::int64_t Start, std::int64_t Length,
                        double& Scale);

    std::uint32_t Half;
    std::uint32_t Size;
    std::vector<std::complex<double>> Twiddles;
    std::vector<std::uint32_t> Reversed;
    std::vector<std::complex<double>> Got[MaxLoopChannels];
    std::vector<std::complex<double>> Played;
    std::vector<std::complex<double>> Product;
};

// The places where the loop broke, gathered from every channel: the same
// place seen on both channels counts once. Kept in order; the steady steps
// of a drifting loop are told apart from dropouts at the end.
class TLoopEvents {
public:
    void Restart();
    // Channel's loop broke at Event; SentFrom is the first played frame
    // it lost. Where frames fit the delays before and after alike, the
    // break may lie up to Spread frames earlier.
    void Add(int Channel, const TLoopEvent& Event, std::int64_t SentFrom, std::int64_t Spread = 0);
    // Every channel has got past recorded frame Horizon.
    void Flush(std::int64_t Horizon);
    // The counts, the places and the drift; Settled is the recorded frame
    // from which the loop ran, End the end of the recording.
    void Finish(TLoopResult& Result, std::int64_t Settled, std::int64_t End);
    // Frames lost and inserted so far, with the places not yet final.
    void Totals(std::int64_t& LostSoFar, std::int64_t& InsertedSoFar) const;

private:
    struct TPending {
        TLoopEvent Event;
        std::int64_t SentFrom = 0;
        std::int64_t SentTo = 0;
        std::int64_t Spread = 0;
        unsigned Channels = 0;
    };
    void Final(const TLoopEvent& Event);

    std::vector<TPending> Pending;
    std::vector<TLoopEvent> Kept;
    std::vector<bool> KeptStep;
    std::int64_t LeftOut = 0;
    std::int64_t Lost = 0, LostStretches = 0, Inserted = 0, InsertedStretches = 0;
    // The small jumps of the delay, which a drift is made of.
    std::int64_t Steps = 0, StepFrames = 0, StepLost = 0, StepInserted = 0;
    std::int64_t LostSteps = 0, InsertedSteps = 0;
    std::int64_t FirstStep = -1, LastStep = -1, FirstStepFrames = 0;
    std::int64_t ShortestGap = 0, LongestGap = 0;
};

} // namespace tandemo
