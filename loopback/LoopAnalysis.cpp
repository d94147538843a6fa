// SPDX-License-Identifier: MIT

#include "LoopAnalysis.h"

#include <algorithm>

#include "LoopAnalysisParts.h"

namespace tandemo {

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
    std::optional<double> Lowest;
    for (const TLoopChannel& Channel : Channels)
        if (Channel.From >= 0 && (!Lowest || Channel.LevelDb < *Lowest))
            Lowest = Channel.LevelDb;
    return Lowest;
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

TLoopResult AnalyseLoop(const TLoopRecording& Recording, TLoopAnalysisLimits Limits)
{
    TLoopResult Result;
    Result.Signal = Recording.Signal;
    Result.SampleRate = Recording.SampleRate;
    Result.RecordedFrames = Recording.Frames();
    if (Recording.Signal == TLoopSignal::Patterns) {
        FindPatterns(Recording, Result);
    } else {
        const std::uint32_t OneSecond = std::uint32_t(std::max(Recording.SampleRate, 1.0));
        FindNoise(Recording, Limits.MaxDelayFrames > 0 ? Limits.MaxDelayFrames : OneSecond, Result);
    }
    return Result;
}

} // namespace tandemo
