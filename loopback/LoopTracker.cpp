// SPDX-License-Identifier: MIT

// The loop tracker's search: each block judged against the delay it is
// locked on, and where it is not, the delay looked for nearby, spelled by
// the patterns, or searched for over all delays at once; and, when the
// loop is first found, the stretches at other delays just before it.

#include "loopback/LoopTracker.h"

namespace tandemo {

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
    bool Wanted[MaxLoopChannels] = {};
    bool AnyWanted = false;
    for (int C = 0; C < Channels; ++C) {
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
    TNoiseSearch::TFound Found[MaxLoopChannels];
    Search.Search(History, At, Window, 0, MaxDelay, Wanted, Found);
    for (int C = 0; C < Channels; ++C)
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
    bool Wanted[MaxLoopChannels] = {};
    Wanted[C] = true;
    TNoiseSearch::TFound Found[MaxLoopChannels];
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
        if (!SpelledCarrier(Format, History, C, F, Carrier, Delay))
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

bool TLoopTracker::DelayBefore(int C, const TCarrier& Carrier, std::int64_t Delay,
                               std::int64_t Before, TCarrier& Earlier, std::int64_t& EarlierDelay)
{
    const std::int64_t From = std::max<std::int64_t>(History.Oldest(), Before - SearchFrames);
    if (Before - From < HushFrames)
        return false;
    if (Signal == TLoopSignal::Patterns) {
        const std::int64_t Near = std::max(From, Before - Block);
        for (std::int64_t F = Before - 1; F >= Near; --F)
            if (SpelledCarrier(Format, History, C, F, Earlier, EarlierDelay) &&
                EarlierDelay != Delay && F - EarlierDelay >= 0 &&
                Score(Earlier, C, F, EarlierDelay) > 0)
                return true;
        return false;
    }
    bool Wanted[MaxLoopChannels] = {};
    Wanted[C] = true;
    TNoiseSearch::TFound Found[MaxLoopChannels];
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

} // namespace tandemo
