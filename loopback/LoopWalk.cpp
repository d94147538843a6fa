// SPDX-License-Identifier: MIT

#include <algorithm>
#include <cmath>
#include <limits>

#include "loopback/LoopAnalysisParts.h"

namespace tandemo {

namespace {

// Two channels' breaks this close together are one break of the loop: one
// channel can reach a new delay a period or two after the other.
constexpr std::int64_t SamePlace = 2048;
// A step of a slowly creeping delay falls where each channel's own samples
// tip, up to a few tenths of a second apart.
constexpr std::int64_t SameStep = 32768;
// The most frames one step of a drifting loop drops or repeats: a clock
// that runs a little fast or slow is caught up with a frame or two at a time.
constexpr std::int64_t StepFrames = 2;

// Frames in the union of [A0, A1) and [B0, B1).
std::int64_t Union(std::int64_t A0, std::int64_t A1, std::int64_t B0, std::int64_t B1)
{
    if (A1 <= A0)
        return B1 - B0;
    if (B1 <= B0)
        return A1 - A0;
    if (A1 < B0 || B1 < A0)
        return (A1 - A0) + (B1 - B0);
    return std::max(A1, B1) - std::min(A0, B0);
}

// A jump of the delay with nothing else in between: the loop dropped or
// repeated a frame or two to keep up with a clock.
bool IsStep(const TLoopEvent& Event)
{
    const std::int64_t Jump = Event.DelayAfter - Event.DelayBefore;
    return Jump != 0 && std::abs(Jump) <= StepFrames &&
           ((Jump < 0 && Event.Lost == -Jump && Event.Inserted == 0) ||
            (Jump > 0 && Event.Inserted == Jump && Event.Lost == 0));
}

} // namespace

void TLoopEvents::Restart()
{
    *this = TLoopEvents{};
}

void TLoopEvents::Add(int Channel, const TLoopEvent& Event, std::int64_t SentFrom,
                      std::int64_t Spread)
{
    const unsigned Bit = 1u << Channel;
    for (TPending& Other : Pending) {
        const bool BothSteps = IsStep(Event) && IsStep(Other.Event);
        if ((Other.Channels & Bit) != 0 ||
            std::abs(Other.Event.At - Event.At) > (BothSteps ? SameStep : SamePlace))
            continue;
        const std::int64_t From = std::max(Event.At - Spread, Other.Event.At - Other.Spread);
        const std::int64_t To = std::min(Event.At, Other.Event.At);
        const bool SameJump = Event.DelayBefore == Other.Event.DelayBefore &&
                              Event.DelayAfter == Other.Event.DelayAfter;
        if (SameJump && (From <= To || BothSteps)) {
            // The same jump on both channels, at a place both allow: one
            // break, wherever in that place it was. A step of a frame or
            // two is one wherever it fell: where a delay creeps by parts of
            // a frame, each channel steps where its own samples tip.
            Other.Event.Lost = std::max(Other.Event.Lost, Event.Lost);
            Other.Event.Inserted = std::max(Other.Event.Inserted, Event.Inserted);
            Other.Event.At = To;
            Other.Spread = To - From;
            Other.Channels |= Bit;
            return;
        }
        // The same break, seen on another channel: each frame lost once,
        // whichever channels lost it.
        const std::int64_t SentTo = SentFrom + Event.Lost;
        Other.Event.Lost = Union(Other.SentFrom, Other.SentTo, SentFrom, SentTo);
        if (Event.Lost > 0 && Other.SentTo > Other.SentFrom) {
            Other.SentFrom = std::min(Other.SentFrom, SentFrom);
            Other.SentTo = std::max(Other.SentTo, SentTo);
        } else if (Event.Lost > 0) {
            Other.SentFrom = SentFrom;
            Other.SentTo = SentTo;
        }
        Other.Event.Inserted = std::max(Other.Event.Inserted, Event.Inserted);
        Other.Event.At = std::min(Other.Event.At, Event.At);
        Other.Channels |= Bit;
        return;
    }
    Pending.push_back({Event, SentFrom, SentFrom + Event.Lost, Spread, Bit});
}

void TLoopEvents::Flush(std::int64_t Horizon)
{
    std::sort(Pending.begin(), Pending.end(),
              [](const TPending& A, const TPending& B) { return A.Event.At < B.Event.At; });
    std::size_t Done = 0;
    while (Done < Pending.size() && Pending[Done].Event.At + SameStep < Horizon)
        Final(Pending[Done++].Event);
    Pending.erase(Pending.begin(), Pending.begin() + std::ptrdiff_t(Done));
}

void TLoopEvents::Final(const TLoopEvent& Event)
{
    if (Event.Lost <= 0 && Event.Inserted <= 0)
        return;
    Lost += Event.Lost;
    LostStretches += Event.Lost > 0;
    Inserted += Event.Inserted;
    InsertedStretches += Event.Inserted > 0;
    const bool Step = IsStep(Event);
    if (Step) {
        if (Steps > 0) {
            const std::int64_t Gap = Event.At - LastStep;
            ShortestGap = Steps == 1 ? Gap : std::min(ShortestGap, Gap);
            LongestGap = std::max(LongestGap, Gap);
        } else {
            FirstStep = Event.At;
            FirstStepFrames = Event.Lost + Event.Inserted;
        }
        LastStep = Event.At;
        ++Steps;
        StepFrames += Event.Lost + Event.Inserted;
        StepLost += Event.Lost;
        StepInserted += Event.Inserted;
        LostSteps += Event.Lost > 0;
        InsertedSteps += Event.Inserted > 0;
    }
    if (Kept.size() < TLoopResult::MaxEvents) {
        Kept.push_back(Event);
        KeptStep.push_back(Step);
    } else {
        ++LeftOut;
    }
}

void TLoopEvents::Totals(std::int64_t& LostSoFar, std::int64_t& InsertedSoFar) const
{
    LostSoFar = Lost;
    InsertedSoFar = Inserted;
    for (const TPending& Place : Pending) {
        LostSoFar += Place.Event.Lost;
        InsertedSoFar += Place.Event.Inserted;
    }
}

void TLoopEvents::Finish(TLoopResult& Result, std::int64_t Settled, std::int64_t End)
{
    Flush(std::numeric_limits<std::int64_t>::max() / 2);
    // A drift: at least two steps, all one way, at an even pace from the
    // loop's start to the end of the recording. A lone step, or steps at
    // uneven places, are dropouts or insertions like any other.
    bool Drift = Steps >= 2 && (LostSteps == 0 || InsertedSteps == 0);
    if (Drift) {
        const double Pace = double(LastStep - FirstStep) / double(Steps - 1);
        const double Slack = 1.5 * Pace + 64.0;
        Drift = double(LongestGap) <= 1.5 * double(ShortestGap) + 64.0 &&
                double(FirstStep - Settled) <= Slack && double(End - LastStep) <= Slack;
    }
    Result.Events = Kept;
    Result.EventsLeftOut = LeftOut;
    Result.LostFrames = Lost;
    Result.LostStretches = LostStretches;
    Result.InsertedFrames = Inserted;
    Result.InsertedStretches = InsertedStretches;
    if (!Drift)
        return;
    Result.DriftSteps = Steps;
    Result.DriftFrames = StepFrames;
    // Frames per frame from the first step to the last.
    const double Rate = double(StepFrames - FirstStepFrames) / double(LastStep - FirstStep);
    Result.DriftPpm = (InsertedSteps > 0 ? 1e6 : -1e6) * Rate;
    Result.LostFrames -= StepLost;
    Result.LostStretches -= LostSteps;
    Result.InsertedFrames -= StepInserted;
    Result.InsertedStretches -= InsertedSteps;
    Result.Events.clear();
    for (std::size_t I = 0; I < Kept.size(); ++I)
        if (!KeptStep[I])
            Result.Events.push_back(Kept[I]);
}

} // namespace tandemo
