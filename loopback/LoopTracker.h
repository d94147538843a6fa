// SPDX-License-Identifier: MIT

#pragma once

// The loop followed as the recording arrives: per recorded channel a state
// that finds the signal, locks on its delay, and counts each stretch that
// came back until the loop breaks and is found again. Private to the loop
// analysis.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>

#include "loopback/LoopAnalysis.h"
#include "loopback/LoopAnalysisParts.h"
#include "loopback/LoopTimeline.h"

namespace tandemo {

// Frames the recording is followed in.
constexpr std::int64_t Block = 256;
// Frames of the recording kept to look back in: a stretch that came back
// is traced back this far to its first frame.
constexpr std::uint32_t HistoryFrames = 1u << 18;
// Frames the search over all delays correlates.
constexpr std::uint32_t SearchFrames = 4096;
// A run of this many silent frames within a stretch is frames lost to
// silence; a shorter one, in the patterns, is samples changed to zero.
constexpr std::int64_t HushFrames = 16;
// Samples of the pattern signal that must spell one delay in a block
// before it is tried.
constexpr int EnoughSpelled = 16;
// Correlation (-1 to 1) above which the search takes a recorded channel to
// carry a played one: over SearchFrames, unrelated noise stays below a
// tenth of it, whatever delay it is tried at.
constexpr double CarriesAt = 0.12;
// A block fits a delay while it correlates at least this share of the
// correlation the signal was found with.
constexpr double BlockShare = 0.5;
// How far a delay that no longer fits is looked for nearby before the
// search over all delays: the steps of a drifting loop.
constexpr std::int64_t NearFrames = 16;
// How far from the last delay a jump is first searched for.
constexpr std::int64_t JumpFrames = 4096;
// The correlation a search over Frames frames must find: CarriesAt, and
// over few frames eight standard deviations of unrelated noise.
inline double Threshold(std::int64_t Frames)
{
    return std::max(CarriesAt, 8.0 / std::sqrt(double(std::max<std::int64_t>(Frames, 1))));
}
// Below this a sample is silence for the noise (about -100 dBFS).
constexpr double Quiet = 1e-5;

inline double Value(std::uint32_t Bits)
{
    const float Sample = std::bit_cast<float>(Bits);
    return std::isfinite(Sample) ? double(Sample) : 0.0;
}

// One recorded channel as it is followed.
struct TTrack {
    TCarrier Carrier;
    bool Found = false;  // the signal came back on it at some time
    bool Locked = false; // and does now, at Delay
    std::int64_t Delay = 0;
    std::int64_t Start = 0;   // the first frame of the stretch that comes back now
    std::int64_t Pending = 0; // its first frame not yet counted
    std::int64_t End = 0;     // the frame after the last stretch that came back
    std::int64_t FirstAt = 0;
    std::int64_t FirstSent = 0;
    std::int64_t FirstDelay = 0;
    std::int64_t HushStart = -1;
    std::int64_t Window = Block; // frames a noise block is judged over
    double Cross = 0.0, Power = 0.0;
    double Energy = 0.0;    // the recorded samples squared, for the noise's residual
    std::int64_t Heard = 0; // frames not silent while nothing was found
    // A delay the last search found in frames still to come.
    TCarrier Candidate;
    std::int64_t CandidateDelay = 0;
    std::int64_t CandidateUntil = 0;
    std::int64_t NextJump = 0; // the next frame a jump may be searched for at
    std::map<std::int64_t, std::int64_t> Delays;
};

class TLoopTracker {
public:
    TLoopTracker(TLoopSignal Played, TSampleFormat Format_, double SampleRate,
                 TLoopAnalysisLimits Limits)
        : Signal(Played), Format(Format_), Rate(SampleRate),
          MaxDelay(Limits.MaxDelayFrames > 0 ? Limits.MaxDelayFrames
                                             : std::int64_t(std::max(SampleRate, 1.0) * 6.0)),
          SearchEvery(std::max<std::int64_t>(Block, std::int64_t(SampleRate / 4.0))),
          History(HistoryFrames), Search(SearchFrames), Timeline(TLoopResult::MaxPoints)
    {
        Restart(2);
    }

    void Restart(int Count)
    {
        Channels = std::clamp(Count, 1, MaxLoopChannels);
        History.Restart(Channels);
        Search.Restart(Channels);
        std::fill(History.Changed.begin(), History.Changed.end(), std::uint8_t(0));
        Events.Restart();
        for (TTrack& Track : Tracks)
            Track = TTrack{};
        Done = 0;
        Changed = 0;
        LargestChange = 0;
        OnlyOneStep = true;
        LastSearch = std::numeric_limits<std::int64_t>::min() / 2;
        SearchedDelay = 0;
        Timeline.Restart();
    }

    void Feed(const std::uint32_t* const Recorded[MaxLoopChannels], std::uint32_t Count)
    {
        std::uint32_t Taken = 0;
        while (Taken < Count) {
            const std::uint32_t Piece = std::min<std::uint32_t>(Count - Taken, HistoryFrames / 8);
            for (std::uint32_t I = 0; I < Piece; ++I) {
                const std::int64_t Frame = History.Written + I;
                const std::size_t Slot = std::size_t(Frame & History.Mask);
                // The frame that leaves the history was judged long ago.
                Changed += History.Changed[Slot];
                History.Changed[Slot] = 0;
                for (int C = 0; C < Channels; ++C)
                    History.Samples[C][Slot] = Recorded[C][Taken + I];
            }
            History.Written += Piece;
            Taken += Piece;
            Process(false);
        }
    }

    TLoopResult Finish();
    TLoopProgress Progress() const;

private:
    void Process(bool Final);
    void Step(std::int64_t At, std::int64_t Length, bool Final);
    bool Fits(const TTrack& Track, int C, const TCarrier& Carrier, std::int64_t At,
              std::int64_t Length, std::int64_t Delay) const;
    int Score(const TCarrier& Carrier, int C, std::int64_t Frame, std::int64_t Delay) const
    {
        const std::uint32_t Bits = History.At(C, Frame);
        return Signal == TLoopSignal::Noise ? NoiseScore(Carrier, Bits, Frame - Delay)
                                            : PatternScore(Format, Carrier, Bits, Frame - Delay);
    }
    // Frames of recorded frames [At, At + Length) of channel C that are not
    // silence.
    std::int64_t Sound(int C, std::int64_t At, std::int64_t Length) const;
    bool TryNear(int C, std::int64_t At, std::int64_t Length);
    bool TryJump(int C, std::int64_t At, std::int64_t Length);
    // The longest run of silent frames of channel C in [From, To).
    std::int64_t LongestSilence(int C, const TCarrier& Carrier, std::int64_t From,
                                std::int64_t To) const
    {
        std::int64_t Longest = 0, Run = 0;
        for (std::int64_t F = std::max(From, History.Oldest()); F < To; ++F) {
            Run = NoiseSilent(Carrier, History.At(C, F)) ? Run + 1 : 0;
            Longest = std::max(Longest, Run);
        }
        return Longest;
    }
    // Takes what a search found on channel C at frame At: locks on it if
    // the block fits, else keeps it to try on the blocks it covers.
    void Take(int C, const TNoiseSearch::TFound& Found, std::int64_t At, std::int64_t Length,
              std::int64_t Window);
    bool TrySpelled(int C, std::int64_t At, std::int64_t Length);
    void Lock(int C, const TCarrier& Carrier, std::int64_t Delay, std::int64_t At,
              std::int64_t Length);
    void Break(int C, std::int64_t At, std::int64_t Length);
    // The first stretch found may follow others at other delays, too short
    // to be found on their own (a dropout soon after the loop came up):
    // they are counted, and the first frame of the earliest returned.
    void EarlierStretches(int C, const TCarrier& Carrier, std::int64_t Delay, std::int64_t Start);
    // The delay the frames just before Before came back with, other than
    // Delay.
    bool DelayBefore(int C, const TCarrier& Carrier, std::int64_t Delay, std::int64_t Before,
                     TCarrier& Earlier, std::int64_t& EarlierDelay);
    void Count(int C, std::int64_t From, std::int64_t To, bool Closing);
    // Frame F of channel C came back changed from Sent, the sample sent
    // there: marked, and for an integer format measured.
    void MarkChanged(int C, std::int64_t F, std::uint32_t Sent);
    void CloseHush(int C, std::int64_t At);
    // Ends the loop on every channel at the end of the recording; the frame
    // from which every channel that came back ran.
    std::int64_t CloseTracks(std::int64_t End, TLoopResult& Result);
    // What channel C is found to carry, into Result; the frames heard on it
    // when they are no signal at all.
    std::int64_t DescribeChannel(int C, TLoopResult& Result) const;
    // Where a stretch that fits Carrier at Delay from block At on began,
    // searched back to Deepest.
    std::int64_t EdgeBefore(int C, const TCarrier& Carrier, std::int64_t Delay, std::int64_t At,
                            std::int64_t Length, std::int64_t Deepest) const;
    // The loop on channel C, broken at its last stretch's end, came back at
    // Start with Delay: the frames lost or inserted in between.
    void Rejoin(int C, const TCarrier& Carrier, std::int64_t Delay, std::int64_t Start,
                std::int64_t Spread);
    // What a frame that does not fit costs an edge against one that does:
    // past the edge, clean noise still fits the old delay every other frame
    // by chance, and must not carry the edge along with it.
    // Up to three times a fit; less where noise makes the signal itself miss
    // often (a share P of its frames), so that a stretch still gains.
    std::int64_t Penalty(const TCarrier& Carrier) const
    {
        if (Signal == TLoopSignal::Patterns || Carrier.Found >= 0.99)
            return 3;
        const double R = Carrier.Found;
        const double P = 0.5 * std::erfc(std::sqrt(R * R / (1.0 - R * R) / 2.0));
        return std::clamp<std::int64_t>(std::int64_t(std::lround(0.5 + (1.0 - P) / (2.0 * P))), 1,
                                        3);
    }
    // Frames a returning noise channel's fits can be off by at an edge.
    std::int64_t Slack(const TTrack& Track) const
    {
        if (Signal != TLoopSignal::Noise || Track.Carrier.Found >= 0.9)
            return 0;
        return std::int64_t(std::ceil(16.0 / (Track.Carrier.Found * Track.Carrier.Found)));
    }

    const TLoopSignal Signal;
    const TSampleFormat Format;
    const double Rate;
    const std::int64_t MaxDelay;
    const std::int64_t SearchEvery;
    THistory History;
    TNoiseSearch Search;
    TLoopEvents Events;
    int Channels = 2;
    TTrack Tracks[MaxLoopChannels];
    std::int64_t Done = 0; // the first frame not yet followed
    std::int64_t Changed = 0;
    // The integer formats: the farthest a changed sample lay from the sent
    // one, in steps, and whether each was one step nearer zero.
    std::int64_t LargestChange = 0;
    bool OnlyOneStep = true;
    std::int64_t LastSearch = 0;
    std::int64_t SearchedDelay = 0;
    TLoopTimeline Timeline;
};

} // namespace tandemo
