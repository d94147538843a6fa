// SPDX-License-Identifier: MIT

#include "loopback/LoopAnalysis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "loopback/LoopAnalysisParts.h"

namespace tandemo {

namespace {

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
double Threshold(std::int64_t Frames)
{
    return std::max(CarriesAt, 8.0 / std::sqrt(double(std::max<std::int64_t>(Frames, 1))));
}
// Below this a sample is silence for the noise (about -100 dBFS).
constexpr double Quiet = 1e-5;

double Value(std::uint32_t Bits)
{
    const float Sample = std::bit_cast<float>(Bits);
    return std::isfinite(Sample) ? double(Sample) : 0.0;
}

struct TBin {
    std::int64_t Frames[LoopChannels] = {};
    std::int64_t DelayMin[LoopChannels] = {};
    std::int64_t DelayMax[LoopChannels] = {};
    double Cross[LoopChannels] = {};
    double Power[LoopChannels] = {};
};

} // namespace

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
    TLoopTracker(TLoopSignal Played, double SampleRate, TLoopAnalysisLimits Limits)
        : Signal(Played), Rate(SampleRate),
          MaxDelay(Limits.MaxDelayFrames > 0 ? Limits.MaxDelayFrames
                                             : std::int64_t(std::max(SampleRate, 1.0) * 6.0)),
          SearchEvery(std::max<std::int64_t>(Block, std::int64_t(SampleRate / 4.0))),
          History(HistoryFrames), Search(SearchFrames), Bins(TLoopResult::MaxPoints)
    {
        Restart();
    }

    void Restart()
    {
        History.Written = 0;
        std::fill(History.Changed.begin(), History.Changed.end(), std::uint8_t(0));
        Events.Restart();
        for (TTrack& Track : Tracks)
            Track = TTrack{};
        Done = 0;
        Changed = 0;
        LastSearch = std::numeric_limits<std::int64_t>::min() / 2;
        SearchedDelay = 0;
        std::fill(Bins.begin(), Bins.end(), TBin{});
        BinFrames = 1024;
    }

    void Feed(const std::uint32_t* const Channels[LoopChannels], std::uint32_t Count)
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
                for (int C = 0; C < LoopChannels; ++C)
                    History.Samples[C][Slot] = Channels[C][Taken + I];
            }
            History.Written += Piece;
            Taken += Piece;
            Process(false);
        }
    }

    TLoopResult Finish();

private:
    void Process(bool Final);
    void Step(std::int64_t At, std::int64_t Length, bool Final);
    bool Fits(const TTrack& Track, int C, const TCarrier& Carrier, std::int64_t At,
              std::int64_t Length, std::int64_t Delay) const;
    int Score(const TCarrier& Carrier, int C, std::int64_t Frame, std::int64_t Delay) const
    {
        const std::uint32_t Bits = History.At(C, Frame);
        return Signal == TLoopSignal::Noise ? NoiseScore(Carrier, Bits, Frame - Delay)
                                            : PatternScore(Carrier, Bits, Frame - Delay);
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
    void CloseHush(int C, std::int64_t At);
    void Plot(int C, std::int64_t From, std::int64_t To, double Cross, double Power);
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
    const double Rate;
    const std::int64_t MaxDelay;
    const std::int64_t SearchEvery;
    THistory History;
    TNoiseSearch Search;
    TLoopEvents Events;
    TTrack Tracks[LoopChannels];
    std::int64_t Done = 0; // the first frame not yet followed
    std::int64_t Changed = 0;
    std::int64_t LastSearch = 0;
    std::int64_t SearchedDelay = 0;
    std::vector<TBin> Bins;
    std::int64_t BinFrames = 1024;
};

void TLoopTracker::Process(bool Final)
{
    const std::int64_t Ahead = Signal == TLoopSignal::Noise ? SearchFrames : 0;
    while (true) {
        const std::int64_t Ready = History.Written - Done;
        if (Ready <= 0 || (!Final && Ready < Block + Ahead))
            break;
        const std::int64_t Length = std::min(Block, Ready);
        Step(Done, Length, Final);
        Done += Length;
        Events.Flush(Done - 4 * SearchFrames);
    }
}

std::int64_t TLoopTracker::Sound(int C, std::int64_t At, std::int64_t Length) const
{
    std::int64_t Frames = 0;
    for (std::int64_t F = At; F < At + Length; ++F) {
        const std::uint32_t Bits = History.At(C, F);
        Frames += Signal == TLoopSignal::Patterns ? Bits != 0u : std::abs(Value(Bits)) > Quiet;
    }
    return Frames;
}

bool TLoopTracker::Fits(const TTrack& Track, int C, const TCarrier& Carrier, std::int64_t At,
                        std::int64_t Length, std::int64_t Delay) const
{
    if (Length <= 0 || At - Delay < 0)
        return false;
    if (Signal == TLoopSignal::Patterns) {
        std::int64_t Good = 0;
        for (std::int64_t F = At; F < At + Length; ++F)
            Good += Score(Carrier, C, F, Delay) > 0;
        return 2 * Good >= Length;
    }
    // A faint signal is judged over more frames than a block, back to the
    // start of its stretch at most.
    std::int64_t From = At;
    if (Track.Locked && Delay == Track.Delay)
        From = std::max(Track.Start, At + Length - Track.Window);
    // Over few frames, unrelated noise can correlate by chance: the bar is
    // at least four of its standard deviations.
    const std::int64_t Frames_ = At + Length - From;
    return NoiseFit(History, C, Carrier, From, Frames_, Delay) >=
           std::max(BlockShare * Carrier.Found, 4.0 / std::sqrt(double(Frames_)));
}

void TLoopTracker::Step(std::int64_t At, std::int64_t Length, bool Final)
{
    bool Wanted[LoopChannels] = {};
    bool AnyWanted = false;
    for (int C = 0; C < LoopChannels; ++C) {
        TTrack& Track = Tracks[C];
        if (Track.Locked) {
            if (Fits(Track, C, Track.Carrier, At, Length, Track.Delay)) {
                Count(C, Track.Pending, At, false);
                Track.Pending = At;
                continue;
            }
            Break(C, At, Length);
        }
        const std::int64_t Heard = Sound(C, At, Length);
        if (Heard == 0)
            continue;
        if (!Track.Found)
            Track.Heard += Heard;
        if (Signal == TLoopSignal::Patterns ? TrySpelled(C, At, Length) : TryNear(C, At, Length))
            continue;
        if (Signal == TLoopSignal::Noise && Track.Found && At >= Track.NextJump) {
            // A jump of the delay is looked for near the last one first: a
            // few transforms, where the search over all delays takes dozens.
            Track.NextJump = At + 4 * Block;
            if (TryJump(C, At, Length))
                continue;
        }
        Wanted[C] = Signal == TLoopSignal::Noise;
        AnyWanted = AnyWanted || Wanted[C];
    }
    // The search over all delays, now and then while a channel has sound
    // but no delay: it costs as much as following a second of audio.
    // Early in the run a search costs little (only delays up to the frame
    // searched at are possible) and the next one may find a longer delay.
    if (!AnyWanted || At - LastSearch < std::clamp(At / 4, Block, SearchEvery))
        return;
    const std::int64_t Window = std::min<std::int64_t>(SearchFrames, History.Written - At);
    if (!Final && Window < std::int64_t(SearchFrames))
        return;
    LastSearch = At;
    SearchedDelay = std::max(SearchedDelay, std::min(MaxDelay, At + Window / 2));
    TNoiseSearch::TFound Found[LoopChannels];
    Search.Search(History, At, Window, 0, MaxDelay, Wanted, Found);
    for (int C = 0; C < LoopChannels; ++C)
        if (Wanted[C] && Found[C].From >= 0 && std::abs(Found[C].Correlation) >= Threshold(Window))
            Take(C, Found[C], At, Length, Window);
}

void TLoopTracker::Take(int C, const TNoiseSearch::TFound& Found, std::int64_t At,
                        std::int64_t Length, std::int64_t Window)
{
    TTrack& Track = Tracks[C];
    TCarrier Carrier;
    Carrier.From = Found.From;
    Carrier.Sign = Found.Correlation < 0.0 ? -1.0 : 1.0;
    Carrier.Gain = std::abs(Found.Gain);
    Carrier.Found = std::min(1.0, std::abs(Found.Correlation));
    if (Fits(Track, C, Carrier, At, Length, Found.Delay)) {
        Lock(C, Carrier, Found.Delay, At, Length);
    } else {
        // The delay found holds somewhere later in the frames searched:
        // each block up to there is tried against it.
        Track.Candidate = Carrier;
        Track.CandidateDelay = Found.Delay;
        Track.CandidateUntil = At + Window;
    }
}

bool TLoopTracker::TryJump(int C, std::int64_t At, std::int64_t Length)
{
    const std::int64_t Window = std::min<std::int64_t>(SearchFrames, History.Written - At);
    if (Window < HushFrames)
        return false;
    bool Wanted[LoopChannels] = {};
    Wanted[C] = true;
    TNoiseSearch::TFound Found[LoopChannels];
    const std::int64_t Delay = Tracks[C].Delay;
    Search.Search(History, At, Window, Delay - JumpFrames, std::min(MaxDelay, Delay + JumpFrames),
                  Wanted, Found);
    if (Found[C].From < 0 || std::abs(Found[C].Correlation) < Threshold(Window))
        return false;
    Take(C, Found[C], At, Length, Window);
    return Tracks[C].Locked;
}

bool TLoopTracker::TryNear(int C, std::int64_t At, std::int64_t Length)
{
    TTrack& Track = Tracks[C];
    if (At < Track.CandidateUntil &&
        Fits(Track, C, Track.Candidate, At, Length, Track.CandidateDelay)) {
        Lock(C, Track.Candidate, Track.CandidateDelay, At, Length);
        return true;
    }
    if (!Track.Found)
        return false;
    for (std::int64_t Step = 0; Step <= NearFrames; ++Step)
        for (const std::int64_t Delay : {Track.Delay - Step, Track.Delay + Step}) {
            if (Delay < 0 || (Step == 0 && Delay != Track.Delay - Step))
                continue;
            if (Fits(Track, C, Track.Carrier, At, Length, Delay)) {
                Lock(C, Track.Carrier, Delay, At, Length);
                return true;
            }
        }
    return false;
}

bool TLoopTracker::TrySpelled(int C, std::int64_t At, std::int64_t Length)
{
    // The delays the block's samples spell, counted in a few slots: the one
    // the signal spells fills most of them.
    struct TSlot {
        TCarrier Carrier;
        std::int64_t Delay = 0;
        int Count = 0;
    };
    TSlot Slots[4];
    for (std::int64_t F = At; F < At + Length; ++F) {
        TCarrier Carrier;
        std::int64_t Delay = 0;
        if (!SpelledCarrier(History.At(C, F), F, Carrier, Delay))
            continue;
        TSlot* Slot = std::find_if(std::begin(Slots), std::end(Slots), [&](const TSlot& S) {
            return S.Count > 0 && S.Delay == Delay && S.Carrier == Carrier;
        });
        if (Slot == std::end(Slots))
            Slot = std::find_if(std::begin(Slots), std::end(Slots),
                                [](const TSlot& S) { return S.Count == 0; });
        if (Slot != std::end(Slots)) {
            if (Slot->Count == 0)
                *Slot = {Carrier, Delay, 0};
            ++Slot->Count;
        } else {
            for (TSlot& S : Slots)
                --S.Count;
        }
    }
    std::sort(std::begin(Slots), std::end(Slots),
              [](const TSlot& A, const TSlot& B) { return A.Count > B.Count; });
    for (const TSlot& Slot : Slots)
        if (Slot.Count >= std::min<std::int64_t>(EnoughSpelled, Length / 4 + 1) &&
            Fits(Tracks[C], C, Slot.Carrier, At, Length, Slot.Delay)) {
            Lock(C, Slot.Carrier, Slot.Delay, At, Length);
            return true;
        }
    return false;
}

void TLoopTracker::Lock(int C, const TCarrier& Found, std::int64_t Delay, std::int64_t At,
                        std::int64_t Length)
{
    TTrack& Track = Tracks[C];
    TCarrier Carrier = Found;
    if (Signal == TLoopSignal::Noise) {
        // A search over frames that came back only in part finds the signal
        // fainter than it is.
        const double Fit = NoiseFit(
            History, C, Carrier, At,
            std::min<std::int64_t>(std::max<std::int64_t>(Length, 1024), History.Written - At),
            Delay);
        Carrier.Found = std::clamp(Fit, Carrier.Found, 1.0);
    }
    // Back from the block that fits to the stretch's first frame: the frame
    // before which the samples fit the delay least.
    // The edge may also lie before the last stretch's end, where frames fit
    // both delays: the break happened somewhere in between.
    const std::int64_t Floor =
        std::max({History.Oldest(), Track.Found ? Track.End : std::int64_t(0), Delay});
    const std::int64_t Deepest =
        std::max({History.Oldest(), Track.Found ? Track.End - Block : std::int64_t(0), Delay});
    const std::int64_t Cost = Penalty(Carrier);
    std::int64_t Sum = 0, Best = 0, Start = At + Length;
    for (std::int64_t F = At + Length - 1; F >= Deepest; --F) {
        Sum += Score(Carrier, C, F, Delay) > 0 ? 1 : -Cost;
        if (Sum > Best) {
            Best = Sum;
            Start = F;
        }
    }
    // Frames before the last stretch's end fit the new delay as well: the
    // break lies anywhere from here to there.
    const std::int64_t Spread = std::max<std::int64_t>(0, Floor - Start);
    // A stretch that ended within this very block leaves its frames
    // counted: the new one starts after them.
    Start = std::max(Start, Floor);
    if (Track.Found) {
        // The loop broke at End and came back at Start.
        std::int64_t Gap = Start - Track.End;
        const std::int64_t Jump = Delay - Track.Delay;
        // A delay that creeps by a fraction of a frame at a time (a loop
        // between two clocks that resamples) passes through frames that
        // fit neither whole delay, and may seem to break where it is half
        // way: over sound, a step of a frame or two, or none, loses
        // nothing. Frames lost there fall silent for longer than the few
        // frames that half-way samples of the noise cancel to near zero.
        std::int64_t Creep = 0;
        if (Signal == TLoopSignal::Noise && std::abs(Jump) <= 2 && Gap > 0 &&
            LongestSilence(C, Carrier, Track.End, Start) < 4 * HushFrames) {
            // The step lies anywhere in between.
            Creep = Gap;
            Gap = 0;
        }
        std::int64_t Lost = std::max<std::int64_t>(0, Gap - Jump);
        const std::int64_t Inserted = std::max<std::int64_t>(0, Jump);
        const std::int64_t Fuzz = Slack(Track);
        if (Lost <= Fuzz && Jump >= 0)
            Lost = 0;
        else if (Jump < 0 && Gap <= Fuzz)
            Lost = -Jump;
        if (Lost > 0 || Inserted > 0)
            Events.Add(C, {Track.End + Creep, Lost, Inserted, Track.Delay, Delay},
                       Track.End + Creep - Track.Delay, Spread + Fuzz + Creep);
    } else {
        Track.Found = true;
        EarlierStretches(C, Carrier, Delay, Start);
    }
    Track.Carrier = Carrier;
    Track.CandidateUntil = 0;
    Track.Locked = true;
    Track.Delay = Delay;
    Track.Start = Track.Pending = Start;
    Track.HushStart = -1;
    if (Signal == TLoopSignal::Noise) {
        const double Need = 144.0 / (Carrier.Found * Carrier.Found);
        Track.Window = std::min<std::int64_t>(
            16 * Block,
            std::max<std::int64_t>(Block, std::int64_t(std::ceil(Need / Block)) * Block));
    }
    Count(C, Start, At, false);
    Track.Pending = std::max(At, Start);
}

bool TLoopTracker::DelayBefore(int C, const TCarrier& Carrier, std::int64_t Delay,
                               std::int64_t Before, TCarrier& Earlier, std::int64_t& EarlierDelay)
{
    const std::int64_t From = std::max<std::int64_t>(History.Oldest(), Before - SearchFrames);
    if (Before - From < HushFrames)
        return false;
    if (Signal == TLoopSignal::Patterns) {
        const std::int64_t Near = std::max(From, Before - Block);
        for (std::int64_t F = Before - 1; F >= Near; --F)
            if (SpelledCarrier(History.At(C, F), F, Earlier, EarlierDelay) &&
                EarlierDelay != Delay && F - EarlierDelay >= 0 &&
                Score(Earlier, C, F, EarlierDelay) > 0)
                return true;
        return false;
    }
    bool Wanted[LoopChannels] = {};
    Wanted[C] = true;
    TNoiseSearch::TFound Found[LoopChannels];
    Search.Search(History, From, Before - From, 0, MaxDelay, Wanted, Found);
    if (Found[C].From != Carrier.From || Found[C].Delay == Delay ||
        std::abs(Found[C].Correlation) <
            std::max(CarriesAt, 8.0 / std::sqrt(double(Before - From))))
        return false;
    Earlier = Carrier;
    EarlierDelay = Found[C].Delay;
    return true;
}

void TLoopTracker::EarlierStretches(int C, const TCarrier& Carrier, std::int64_t Delay,
                                    std::int64_t Start)
{
    TTrack& Track = Tracks[C];
    struct TStretch {
        std::int64_t Start, End, Delay, Spread;
    };
    TStretch Found[4];
    int Count_ = 0;
    TCarrier Earlier;
    std::int64_t EarlierDelay = 0;
    std::int64_t Later = Delay;
    while (Count_ < 4 && DelayBefore(C, Carrier, Later, Start, Earlier, EarlierDelay)) {
        const std::int64_t Floor = std::max(History.Oldest(), EarlierDelay);
        const std::int64_t Cost = Penalty(Earlier);
        std::int64_t Sum = 0, Best = 0, From = Start;
        for (std::int64_t F = Start - 1; F >= Floor; --F) {
            Sum += Score(Earlier, C, F, EarlierDelay) > 0 ? 1 : -Cost;
            if (Sum > Best) {
                Best = Sum;
                From = F;
            }
        }
        if (Start - From < HushFrames)
            break;
        // Frames just after Start may fit the earlier delay too: the break
        // lies anywhere among them.
        Sum = Best = 0;
        std::int64_t To = Start;
        for (std::int64_t F = Start; F < std::min(Start + Block, History.Written); ++F) {
            Sum += Score(Earlier, C, F, EarlierDelay) > 0 ? 1 : -Cost;
            if (Sum > Best) {
                Best = Sum;
                To = F + 1;
            }
        }
        Found[Count_++] = {From, Start, EarlierDelay, To - Start};
        Later = EarlierDelay;
        Start = From;
    }
    Track.FirstAt = Start;
    Track.FirstSent = Start - (Count_ > 0 ? Found[Count_ - 1].Delay : Delay);
    Track.FirstDelay = Count_ > 0 ? Found[Count_ - 1].Delay : Delay;
    // Counted from the earliest on, each followed by its break.
    for (int I = Count_ - 1; I >= 0; --I) {
        Track.Carrier = Carrier;
        Track.Delay = Found[I].Delay;
        Track.HushStart = -1;
        Count(C, Found[I].Start, Found[I].End, true);
        const std::int64_t Next = I > 0 ? Found[I - 1].Delay : Delay;
        const std::int64_t Jump = Next - Found[I].Delay;
        // Placed at the latest frame the break may lie at.
        const std::int64_t At = Found[I].End + Found[I].Spread;
        Events.Add(C,
                   {At, std::max<std::int64_t>(0, -Jump), std::max<std::int64_t>(0, Jump),
                    Found[I].Delay, Next},
                   At - Found[I].Delay, Found[I].Spread + Slack(Track));
    }
}

void TLoopTracker::Break(int C, std::int64_t At, std::int64_t Length)
{
    TTrack& Track = Tracks[C];
    // The stretch ends after the frame up to which the samples fit the delay
    // best.
    const std::int64_t Cost = Penalty(Track.Carrier);
    std::int64_t Sum = 0, Best = 0, End = Track.Pending;
    for (std::int64_t F = Track.Pending; F < At + Length; ++F) {
        Sum += Score(Track.Carrier, C, F, Track.Delay) > 0 ? 1 : -Cost;
        if (Sum > Best) {
            Best = Sum;
            End = F + 1;
        }
    }
    Count(C, Track.Pending, End, true);
    Track.End = End;
    Track.Locked = false;
}

void TLoopTracker::CloseHush(int C, std::int64_t At)
{
    TTrack& Track = Tracks[C];
    const std::int64_t Start = Track.HushStart;
    Track.HushStart = -1;
    // Through the noise, a loop whose delay creeps by parts of a frame
    // brings back samples half way between two of the noise's, which
    // cancel to zero every other frame: a run of silence twice as long is
    // needed there.
    if (At - Start >= (Signal == TLoopSignal::Noise ? 2 * HushFrames : HushFrames)) {
        Events.Add(C, {Start, At - Start, 0, Track.Delay, Track.Delay}, Start - Track.Delay);
        if (Signal == TLoopSignal::Noise)
            for (std::int64_t F = Start; F < At; ++F) {
                const double Played =
                    NoiseSample(Track.Carrier.From, std::uint32_t(F - Track.Delay));
                Track.Cross -= Value(History.At(C, F)) * Played;
                Track.Power -= Played * Played;
            }
        return;
    }
    if (Signal == TLoopSignal::Patterns)
        for (std::int64_t F = Start; F < At; ++F)
            History.Changed[std::size_t(F & History.Mask)] = 1;
}

void TLoopTracker::Count(int C, std::int64_t From, std::int64_t To, bool Closing)
{
    TTrack& Track = Tracks[C];
    if (To <= From) {
        if (Closing && Track.HushStart >= 0)
            CloseHush(C, std::max(From, Track.HushStart));
        return;
    }
    const TCarrier& Carrier = Track.Carrier;
    double Cross = 0.0, Power = 0.0;
    for (std::int64_t F = From; F < To; ++F) {
        const std::uint32_t Bits = History.At(C, F);
        const std::int64_t Sent = F - Track.Delay;
        const bool Silent = Signal == TLoopSignal::Noise ? NoiseSilent(Carrier, Bits) : Bits == 0u;
        if (Signal == TLoopSignal::Noise) {
            // Every frame counts towards the level, also the quiet ones that
            // noise has pushed down: a run of them long enough to be lost is
            // taken out again.
            const double Played = NoiseSample(Carrier.From, std::uint32_t(Sent));
            Cross += Value(Bits) * Played;
            Power += Played * Played;
        }
        if (Silent) {
            if (Track.HushStart < 0)
                Track.HushStart = F;
            continue;
        }
        if (Track.HushStart >= 0)
            CloseHush(C, F);
        if (Signal == TLoopSignal::Patterns &&
            Bits != SequenceSample(Carrier.From, std::uint32_t(Sent))) {
            History.Changed[std::size_t(F & History.Mask)] = 1;
        }
    }
    if (Closing && Track.HushStart >= 0)
        CloseHush(C, To);
    if (Signal == TLoopSignal::Patterns) {
        // Every sample's level is the played one's, turned and scaled.
        Power = double(To - From);
        Cross = Power * (Carrier.Flip != 0u ? -1.0 : 1.0) * std::ldexp(1.0, Carrier.Shift);
    }
    Track.Cross += Cross;
    Track.Power += Power;
    Track.Delays[Track.Delay] += To - From;
    Plot(C, From, To, Cross, Power);
}

void TLoopTracker::Plot(int C, std::int64_t From, std::int64_t To, double Cross, double Power)
{
    while (To > std::int64_t(Bins.size()) * BinFrames) {
        // Twice as long a stretch per point, the points merged in pairs.
        for (std::size_t I = 0; I < Bins.size(); ++I) {
            TBin Merged;
            for (std::size_t J = 2 * I; J < std::min(2 * I + 2, Bins.size()); ++J)
                for (int K = 0; K < LoopChannels; ++K) {
                    const TBin& Bin = Bins[J];
                    if (Bin.Frames[K] == 0)
                        continue;
                    Merged.DelayMin[K] = Merged.Frames[K] == 0
                                             ? Bin.DelayMin[K]
                                             : std::min(Merged.DelayMin[K], Bin.DelayMin[K]);
                    Merged.DelayMax[K] = Merged.Frames[K] == 0
                                             ? Bin.DelayMax[K]
                                             : std::max(Merged.DelayMax[K], Bin.DelayMax[K]);
                    Merged.Frames[K] += Bin.Frames[K];
                    Merged.Cross[K] += Bin.Cross[K];
                    Merged.Power[K] += Bin.Power[K];
                }
            Bins[I] = Merged;
        }
        BinFrames *= 2;
    }
    // The level is spread over the stretch's points by their share of it.
    const std::int64_t Delay = Tracks[C].Delay;
    for (std::int64_t F = From; F < To;) {
        const std::int64_t Index = F / BinFrames;
        const std::int64_t Next = std::min(To, (Index + 1) * BinFrames);
        const double Share = double(Next - F) / double(To - From);
        TBin& Bin = Bins[std::size_t(Index)];
        Bin.DelayMin[C] = Bin.Frames[C] == 0 ? Delay : std::min(Bin.DelayMin[C], Delay);
        Bin.DelayMax[C] = Bin.Frames[C] == 0 ? Delay : std::max(Bin.DelayMax[C], Delay);
        Bin.Frames[C] += Next - F;
        Bin.Cross[C] += Cross * Share;
        Bin.Power[C] += Power * Share;
        F = Next;
    }
}

TLoopResult TLoopTracker::Finish()
{
    Process(true);
    const std::int64_t Frames = History.Written;
    TLoopResult Result;
    Result.Signal = Signal;
    Result.SampleRate = Rate;
    Result.RecordedFrames = std::uint32_t(Frames);
    std::int64_t Settled = 0;
    for (int C = 0; C < LoopChannels; ++C) {
        TTrack& Track = Tracks[C];
        if (Track.Locked) {
            Count(C, Track.Pending, Frames, true);
        } else if (Track.Found && Track.End < Frames) {
            // The loop broke and did not come back before the end.
            Events.Add(C, {Track.End, Frames - Track.End, 0, Track.Delay, Track.Delay},
                       Track.End - Track.Delay);
        }
        if (!Track.Found)
            continue;
        Settled = std::max(Settled, Track.FirstAt);
        Result.SettlingFrames = std::max(Result.SettlingFrames, Track.FirstSent);
    }
    Events.Finish(Result, Settled, Frames);
    for (std::int64_t F = History.Oldest(); F < Frames; ++F)
        Changed += History.Changed[std::size_t(F & History.Mask)];

    std::int64_t Unrecognised = 0;
    for (int C = 0; C < LoopChannels; ++C) {
        const TTrack& Track = Tracks[C];
        TLoopChannel& Channel = Result.Channels[C];
        if (!Track.Found) {
            if (Signal == TLoopSignal::Patterns && Track.Heard >= EnoughSpelled) {
                Channel.Unrecognised = true;
                Unrecognised = std::max(Unrecognised, Track.Heard);
            }
            if (Signal == TLoopSignal::Noise && Track.Heard > 0)
                Result.SearchTooShort = true;
            continue;
        }
        Channel.From = Track.Carrier.From;
        // A drifting loop has no one delay: the one it started with.
        if (Result.DriftSteps > 0) {
            Channel.DelayFrames = Track.FirstDelay;
        } else {
            std::int64_t Most = -1;
            for (const auto& [Delay, Count] : Track.Delays)
                if (Count > Most) {
                    Most = Count;
                    Channel.DelayFrames = Delay;
                }
        }
        const double Gain = Track.Power > 0.0 ? Track.Cross / Track.Power : 0.0;
        Channel.LevelDb = Gain != 0.0 ? 20.0 * std::log10(std::abs(Gain)) : -INFINITY;
        Channel.Inverted = Gain < 0.0;
    }
    Result.ChangedFrames = Signal == TLoopSignal::Patterns ? std::max(Changed, Unrecognised) : 0;
    Result.SearchedDelayFrames = Signal == TLoopSignal::Noise
                                     ? SearchedDelay
                                     : std::min<std::int64_t>(Frames, SequenceFrameMask);
    for (std::size_t I = 0; I < Bins.size() && std::int64_t(I) * BinFrames < Frames; ++I) {
        const TBin& Bin = Bins[I];
        TLoopPoint Point;
        Point.From = std::int64_t(I) * BinFrames;
        Point.Frames = std::min(BinFrames, Frames - Point.From);
        for (int C = 0; C < LoopChannels; ++C) {
            Point.DelayMin[C] = Bin.DelayMin[C];
            Point.DelayMax[C] = Bin.DelayMax[C];
            const double Gain = Bin.Power[C] > 0.0 ? Bin.Cross[C] / Bin.Power[C] : 0.0;
            Point.LevelDb[C] = Bin.Frames[C] > 0 && Gain != 0.0
                                   ? 20.0 * std::log10(std::abs(Gain))
                                   : std::numeric_limits<double>::quiet_NaN();
        }
        Result.Timeline.push_back(Point);
    }
    return Result;
}

THistory::THistory(std::uint32_t Frames) : Size(Frames), Mask(Frames - 1), Changed(Frames)
{
    for (std::vector<std::uint32_t>& Channel : Samples)
        Channel.assign(Frames, 0u);
}

bool TLoopResult::NothingCameBack() const
{
    return std::none_of(std::begin(Channels), std::end(Channels),
                        [](const TLoopChannel& Channel) { return Channel.From >= 0; });
}

bool TLoopResult::ChannelsSwapped() const
{
    return Channels[0].From == 1 && Channels[1].From == 0;
}

bool TLoopResult::ChannelMissing() const
{
    for (int Played = 0; Played < LoopChannels; ++Played)
        if (std::none_of(std::begin(Channels), std::end(Channels),
                         [&](const TLoopChannel& Channel) { return Channel.From == Played; }))
            return true;
    return false;
}

bool TLoopResult::Inverted() const
{
    return std::any_of(std::begin(Channels), std::end(Channels), [](const TLoopChannel& Channel) {
        return Channel.From >= 0 && Channel.Inverted;
    });
}

std::optional<std::int64_t> TLoopResult::DelayFrames() const
{
    for (const TLoopChannel& Channel : Channels)
        if (Channel.From >= 0)
            return Channel.DelayFrames;
    return std::nullopt;
}

double TLoopResult::DelayMs(std::int64_t Frames) const
{
    return SampleRate > 0.0 ? double(Frames) * 1000.0 / SampleRate : 0.0;
}

std::optional<double> TLoopResult::LevelDb() const
{
    std::optional<double> Lowest, Highest;
    for (const TLoopChannel& Channel : Channels)
        if (Channel.From >= 0) {
            Lowest = std::min(Lowest.value_or(Channel.LevelDb), Channel.LevelDb);
            Highest = std::max(Highest.value_or(Channel.LevelDb), Channel.LevelDb);
        }
    if (!Lowest || !(*Highest - *Lowest <= 0.2))
        return std::nullopt;
    return *Lowest;
}

std::optional<bool> TLoopResult::Exact() const
{
    if (Signal != TLoopSignal::Patterns)
        return std::nullopt;
    bool OwnChannels = true;
    for (int C = 0; C < LoopChannels; ++C)
        OwnChannels = OwnChannels && Channels[C].From == C;
    return OwnChannels && ChangedFrames == 0;
}

bool TLoopResult::Passed() const
{
    for (int C = 0; C < LoopChannels; ++C)
        if (Channels[C].From != C)
            return false;
    return Exact().value_or(true);
}

TLoopAnalyser::TLoopAnalyser(TLoopSignal Signal, double SampleRate, TLoopAnalysisLimits Limits)
    : Tracker(std::make_unique<TLoopTracker>(Signal, SampleRate, Limits))
{
}

TLoopAnalyser::~TLoopAnalyser() = default;

void TLoopAnalyser::Restart()
{
    Tracker->Restart();
}

void TLoopAnalyser::Feed(const std::uint32_t* const Channels[LoopChannels], std::uint32_t Count)
{
    Tracker->Feed(Channels, Count);
}

TLoopResult TLoopAnalyser::Finish()
{
    return Tracker->Finish();
}

TLoopResult AnalyseLoop(const TLoopRecording& Recording, TLoopAnalysisLimits Limits)
{
    TLoopAnalyser Analyser(Recording.Signal, Recording.SampleRate, Limits);
    // In pieces of an odd length, as a stream's polls hand them over.
    constexpr std::uint32_t Piece = 2205;
    const std::uint32_t Frames = Recording.Frames();
    for (std::uint32_t At = 0; At < Frames; At += Piece) {
        const std::uint32_t* const Channels[LoopChannels] = {Recording.Samples[0].data() + At,
                                                             Recording.Samples[1].data() + At};
        Analyser.Feed(Channels, std::min(Piece, Frames - At));
    }
    return Analyser.Finish();
}

} // namespace tandemo
