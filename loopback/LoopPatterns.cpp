// SPDX-License-Identifier: MIT

#include <map>
#include <utility>

#include "LoopAnalysisParts.h"
#include "LoopWalk.h"

namespace tandemo {

namespace {

// Frames a channel must carry of one played channel, at one delay, before
// it counts as having come back; stray samples that happen to read as the
// sequence do not.
constexpr std::int64_t EnoughFrames = 16;

struct TPatternMatch {
    const TLoopRecording& Recording;
    int Returning[LoopChannels] = {}; // the recorded channels that came back
    int Count = 0;
    const TLoopChannel* Channels;

    // Recorded frame Frame is, on every returning channel, silence or the
    // played frame Frame - Delay - (that channel's delay beyond the first
    // one's), and on one of them at least the played frame.
    bool Matches(std::int64_t Frame, std::int64_t Delay) const
    {
        bool Any = false;
        for (int I = 0; I < Count; ++I) {
            const int C = Returning[I];
            const std::int64_t Sent =
                Frame - Delay - (Channels[C].DelayFrames - Channels[Returning[0]].DelayFrames);
            const std::uint32_t Got = Recording.Samples[C][std::size_t(Frame)];
            if (Sent >= 0 && Got == SequenceSample(Channels[C].From, std::uint32_t(Sent)))
                Any = true;
            else if (Got != 0u)
                return false;
        }
        return Any;
    }

    // A returning channel is silent in Frame.
    bool PartlySilent(std::int64_t Frame) const
    {
        for (int I = 0; I < Count; ++I)
            if (Recording.Samples[Returning[I]][std::size_t(Frame)] == 0u)
                return true;
        return false;
    }

    // A delay for Frame that one returning channel's sample spells, or -1.
    std::int64_t SpelledDelay(std::int64_t Frame) const
    {
        for (int I = 0; I < Count; ++I) {
            const int C = Returning[I];
            int Channel = 0;
            std::uint32_t Low = 0;
            if (!DecodeSequenceSample(Recording.Samples[C][std::size_t(Frame)], Channel, Low) ||
                Channel != Channels[C].From)
                continue;
            const std::int64_t Delay =
                std::int64_t((std::uint32_t(Frame) - Low) & SequenceFrameMask);
            return Delay - (Channels[C].DelayFrames - Channels[Returning[0]].DelayFrames);
        }
        return -1;
    }

    // Recorded channel C holds in Frame the played frame Frame - Delay.
    bool Carries(int C, std::int64_t Frame, std::int64_t Delay) const
    {
        const std::int64_t Sent = Frame - Delay;
        return Frame >= 0 && Frame < Recording.Frames() && Sent >= 0 &&
               Recording.Samples[C][std::size_t(Frame)] ==
                   SequenceSample(Channels[C].From, std::uint32_t(Sent));
    }

    // Recorded channel C holds in Frame a played sample of its own channel,
    // in a run with a neighbour at the same delay: after an xrun one channel
    // can take a period longer than the other to reach the new delay. A
    // lone sample that spells some other frame is a changed one.
    bool InRun(int C, std::int64_t Frame) const
    {
        for (std::int64_t Near = Frame - 1; Near <= Frame + 1; ++Near) {
            if (Near < 0 || Near >= Recording.Frames())
                continue;
            int Channel = 0;
            std::uint32_t Low = 0;
            if (!DecodeSequenceSample(Recording.Samples[C][std::size_t(Near)], Channel, Low) ||
                Channel != Channels[C].From)
                continue;
            const std::int64_t Delay =
                std::int64_t((std::uint32_t(Near) - Low) & SequenceFrameMask);
            if (Carries(C, Frame, Delay) &&
                (Carries(C, Frame - 1, Delay) || Carries(C, Frame + 1, Delay)))
                return true;
        }
        return false;
    }

    // Frames of [From, To) where a returning channel holds a sample that is
    // neither silence nor a played sample of its own channel.
    std::int64_t Changed(std::int64_t From, std::int64_t To) const
    {
        std::int64_t Frames = 0;
        for (std::int64_t F = From; F < To; ++F)
            for (int I = 0; I < Count; ++I)
                if (Recording.Samples[Returning[I]][std::size_t(F)] != 0u &&
                    !InRun(Returning[I], F)) {
                    ++Frames;
                    break;
                }
        return Frames;
    }
};

} // namespace

void FindPatterns(const TLoopRecording& Recording, TLoopResult& Result)
{
    const std::int64_t Frames = Recording.Frames();
    // Which played channel each recorded channel carries, and at which delay
    // most of its frames came: every ordinary sample spells both.
    for (int C = 0; C < LoopChannels; ++C) {
        std::map<std::pair<int, std::int64_t>, std::int64_t> Seen;
        for (std::int64_t F = 0; F < Frames; ++F) {
            int Channel = 0;
            std::uint32_t Low = 0;
            if (DecodeSequenceSample(Recording.Samples[C][std::size_t(F)], Channel, Low))
                ++Seen[{Channel, std::int64_t((std::uint32_t(F) - Low) & SequenceFrameMask)}];
        }
        std::int64_t Most = EnoughFrames - 1;
        for (const auto& [Key, Count] : Seen)
            if (Count > Most) {
                Most = Count;
                Result.Channels[C].From = Key.first;
                Result.Channels[C].DelayFrames = Key.second;
                Result.Channels[C].LevelDb = 0.0;
            }
    }

    TPatternMatch Match{Recording, {}, 0, Result.Channels};
    for (int C = 0; C < LoopChannels; ++C)
        if (Result.Channels[C].From >= 0)
            Match.Returning[Match.Count++] = C;
    if (Match.Count == 0) {
        // Whatever is not silence is the signal changed beyond recognition.
        for (std::int64_t F = 0; F < Frames; ++F)
            for (const std::vector<std::uint32_t>& Channel : Recording.Samples)
                if (Channel[std::size_t(F)] != 0u) {
                    ++Result.ChangedFrames;
                    break;
                }
        return;
    }

    TLoopWalk Walk;
    std::int64_t Delay = 0;
    std::int64_t RunStart = -1; // first frame of the stretch being matched
    // Frames of a stretch that came back on some channels only: each is
    // lost once, whichever channels lost it.
    std::int64_t PartFrames = 0, PartStretches = 0;
    const auto Close = [&](std::int64_t End) {
        if (RunStart < 0)
            return;
        for (std::int64_t F = RunStart; F < End; ++F)
            if (Match.PartlySilent(F)) {
                ++PartFrames;
                if (F == RunStart || !Match.PartlySilent(F - 1))
                    ++PartStretches;
            }
        const std::int64_t Changed = Match.Changed(Walk.LastRecorded + 1, RunStart);
        Result.ChangedFrames += Changed;
        Walk.Returned(RunStart, RunStart - Delay, End - RunStart, Changed);
        RunStart = -1;
    };
    for (std::int64_t F = 0; F < Frames; ++F) {
        if (RunStart >= 0 && Match.Matches(F, Delay))
            continue;
        Close(F);
        // A stretch starts only on a sample that spells its frame: the
        // special patterns repeat every 64 frames, and so would fit a loop
        // that has just dropped or repeated 64 frames at its old delay as
        // well as at its new one.
        const std::int64_t Spelled = Match.SpelledDelay(F);
        if (Spelled < 0 || !Match.Matches(F, Spelled))
            continue;
        // The special patterns just before may belong to the stretch.
        Delay = Spelled;
        RunStart = F;
        while (RunStart - 1 > Walk.LastRecorded && Match.Matches(RunStart - 1, Delay))
            --RunStart;
    }
    Close(Frames);
    const std::int64_t Changed = Match.Changed(Walk.LastRecorded + 1, Frames);
    Result.ChangedFrames += Changed;
    Walk.End(Frames, Changed);
    Result.LostFrames = Walk.Lost + PartFrames;
    Result.LostStretches = Walk.LostStretches + PartStretches;
    Result.InsertedFrames = Walk.Inserted;
    Result.InsertedStretches = Walk.InsertedStretches;
}

} // namespace tandemo
