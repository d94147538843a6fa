// SPDX-License-Identifier: MIT

// The loop tracker's stretches: where one begins when the loop is found,
// where it ends when the loop breaks, and what its frames count for.

#include "loopback/LoopTracker.h"

namespace tandemo {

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
    // The edge may also lie before the last stretch's end, where frames fit
    // both delays: the break happened somewhere in between.
    const std::int64_t Floor =
        std::max({History.Oldest(), Track.Found ? Track.End : std::int64_t(0), Delay});
    const std::int64_t Deepest =
        std::max({History.Oldest(), Track.Found ? Track.End - Block : std::int64_t(0), Delay});
    std::int64_t Start = EdgeBefore(C, Carrier, Delay, At, Length, Deepest);
    // Frames before the last stretch's end fit the new delay as well: the
    // break lies anywhere from here to there.
    const std::int64_t Spread = std::max<std::int64_t>(0, Floor - Start);
    // A stretch that ended within this very block leaves its frames
    // counted: the new one starts after them.
    Start = std::max(Start, Floor);
    if (Track.Found) {
        Rejoin(C, Carrier, Delay, Start, Spread);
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

std::int64_t TLoopTracker::EdgeBefore(int C, const TCarrier& Carrier, std::int64_t Delay,
                                      std::int64_t At, std::int64_t Length,
                                      std::int64_t Deepest) const
{
    // Back from the block that fits to the stretch's first frame: the frame
    // before which the samples fit the delay least.
    const std::int64_t Cost = Penalty(Carrier);
    std::int64_t Sum = 0, Best = 0, Start = At + Length;
    for (std::int64_t F = At + Length - 1; F >= Deepest; --F) {
        Sum += Score(Carrier, C, F, Delay) > 0 ? 1 : -Cost;
        if (Sum > Best) {
            Best = Sum;
            Start = F;
        }
    }
    return Start;
}

void TLoopTracker::Rejoin(int C, const TCarrier& Carrier, std::int64_t Delay, std::int64_t Start,
                          std::int64_t Spread)
{
    const TTrack& Track = Tracks[C];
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
            MarkChanged(C, F,
                        SequenceSample(Format, Track.Carrier.From, std::uint32_t(F - Track.Delay)));
}

void TLoopTracker::MarkChanged(int C, std::int64_t F, std::uint32_t Sent)
{
    History.Changed[std::size_t(F & History.Mask)] = 1;
    if (Format == TSampleFormat::Float32)
        return;
    const std::uint32_t Got = History.At(C, F);
    LargestChange = std::max(LargestChange, StepsApart(Format, Got, Sent));
    OnlyOneStep = OnlyOneStep && OneStepNearerZero(Format, Got, Sent);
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
    double Cross = 0.0, Power = 0.0, Energy = 0.0;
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
            Energy += Value(Bits) * Value(Bits);
        }
        if (Silent) {
            if (Track.HushStart < 0)
                Track.HushStart = F;
            continue;
        }
        if (Track.HushStart >= 0)
            CloseHush(C, F);
        if (Signal == TLoopSignal::Patterns) {
            const std::uint32_t Played = SequenceSample(Format, Carrier.From, std::uint32_t(Sent));
            if (Bits != Played)
                MarkChanged(C, F, Played);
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
    Track.Energy += Energy;
    Track.Delays[Track.Delay] += To - From;
    Timeline.Add(C, From, To, Track.Delay, Cross, Power);
}

} // namespace tandemo
