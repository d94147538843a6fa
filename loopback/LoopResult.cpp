// SPDX-License-Identifier: MIT

// What the loop analysis hands back: the tracker's channels, breaks and
// timeline gathered into a result at the end of the recording, and what
// the result says about the loop.

#include "loopback/LoopTracker.h"

namespace tandemo {

TLoopResult TLoopTracker::Finish()
{
    Process(true);
    const std::int64_t Frames = History.Written;
    TLoopResult Result;
    Result.Signal = Signal;
    Result.SampleRate = Rate;
    Result.RecordedFrames = std::uint32_t(Frames);
    const std::int64_t Settled = CloseTracks(Frames, Result);
    Events.Finish(Result, Settled, Frames);
    for (std::int64_t F = History.Oldest(); F < Frames; ++F)
        Changed += History.Changed[std::size_t(F & History.Mask)];
    std::int64_t Unrecognised = 0;
    for (int C = 0; C < LoopChannels; ++C)
        Unrecognised = std::max(Unrecognised, DescribeChannel(C, Result));
    Result.ChangedFrames = Signal == TLoopSignal::Patterns ? std::max(Changed, Unrecognised) : 0;
    Result.SearchedDelayFrames = Signal == TLoopSignal::Noise
                                     ? SearchedDelay
                                     : std::min<std::int64_t>(Frames, SequenceFrameMask);
    Result.Timeline = Timeline.Points(Frames);
    return Result;
}

std::int64_t TLoopTracker::CloseTracks(std::int64_t End, TLoopResult& Result)
{
    std::int64_t Settled = 0;
    for (int C = 0; C < LoopChannels; ++C) {
        TTrack& Track = Tracks[C];
        if (Track.Locked) {
            Count(C, Track.Pending, End, true);
        } else if (Track.Found && Track.End < End) {
            // The loop broke and did not come back before the end.
            Events.Add(C, {Track.End, End - Track.End, 0, Track.Delay, Track.Delay},
                       Track.End - Track.Delay);
        }
        if (!Track.Found)
            continue;
        Settled = std::max(Settled, Track.FirstAt);
        Result.SettlingFrames = std::max(Result.SettlingFrames, Track.FirstSent);
    }
    return Settled;
}

std::int64_t TLoopTracker::DescribeChannel(int C, TLoopResult& Result) const
{
    const TTrack& Track = Tracks[C];
    TLoopChannel& Channel = Result.Channels[C];
    if (!Track.Found) {
        if (Signal == TLoopSignal::Noise && Track.Heard > 0)
            Result.SearchTooShort = true;
        if (Signal == TLoopSignal::Patterns && Track.Heard >= EnoughSpelled) {
            Channel.Unrecognised = true;
            return Track.Heard;
        }
        return 0;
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
    if (Signal == TLoopSignal::Noise && Gain != 0.0) {
        // What is left of the recorded power once the signal, scaled by
        // Gain, is taken away: the sum of (recorded - Gain * played)^2.
        const double Matched = Gain * Track.Cross;
        const double Left = std::max(0.0, Track.Energy - Matched);
        Channel.ResidualDb = Left > 0.0
                                 ? std::max(ResidualFloorDb, 10.0 * std::log10(Left / Matched))
                                 : ResidualFloorDb;
    }
    return 0;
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

bool TLoopResult::ForeignSignal() const
{
    return std::any_of(std::begin(Channels), std::end(Channels), [](const TLoopChannel& Channel) {
        return Channel.ResidualDb && *Channel.ResidualDb > ForeignSignalDb;
    });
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
