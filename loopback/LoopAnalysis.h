// SPDX-License-Identifier: MIT

#pragma once

// What came back through a loop: found off the audio thread from a
// finished recording and the signal that was played.

#include <cstdint>
#include <optional>
#include <string>

#include "LoopRecorder.h"

namespace tandemo {

// One recorded channel.
struct TLoopChannel {
    // The played channel heard on this recorded channel, -1 for none.
    int From = -1;
    // Frames from a frame's going out to its coming back, for the most
    // frames of this channel.
    std::int64_t DelayFrames = 0;
    // Level of what came back relative to what was sent, in dB.
    double LevelDb = 0.0;
};

struct TLoopResult {
    TLoopSignal Signal = TLoopSignal::Noise;
    double SampleRate = 0.0;
    std::uint32_t RecordedFrames = 0;
    TLoopChannel Channels[LoopChannels];

    // Frames of the signal that did not come back: before the loop was
    // closed, dropped, or replaced by silence. Each frame counts once, however
    // many channels lost it; a stretch is one place where frames went.
    std::int64_t LostFrames = 0;
    std::int64_t LostStretches = 0;
    // Recorded frames that are no frame of the signal in its place: silence
    // or repeats pushed in between frames that came back.
    std::int64_t InsertedFrames = 0;
    std::int64_t InsertedStretches = 0;
    // The pattern signal only: frames that came back with a sample that is
    // neither silence nor the sent sample of its channel.
    std::int64_t ChangedFrames = 0;

    // Nothing of the signal came back on any channel.
    bool NothingCameBack() const;
    // Played channel 0 came back on recorded channel 1 and the other way
    // round.
    bool ChannelsSwapped() const;
    // A played channel that came back on no recorded channel.
    bool ChannelMissing() const;
    // The round-trip delay: the first returning channel's, or nothing.
    std::optional<std::int64_t> DelayFrames() const;
    double DelayMs(std::int64_t Frames) const;
    // The lower level of the returning channels, or nothing.
    std::optional<double> LevelDb() const;
    // The pattern signal: every frame that came back, came back bit for bit
    // on its own channel. Nothing for the noise.
    std::optional<bool> Exact() const;
    // The signal came back on both channels, unswapped, with a delay, and
    // with the pattern signal bit for bit.
    bool Passed() const;
};

// The delays searched, from 0 up to this many frames; 0 means one second of
// audio.
struct TLoopAnalysisLimits {
    std::uint32_t MaxDelayFrames = 0;
};

TLoopResult AnalyseLoop(const TLoopRecording& Recording, TLoopAnalysisLimits Limits = {});

// The result as indented text lines, each ending in a newline.
std::string LoopResultText(const TLoopResult& Result);
// The result as one JSON object.
std::string LoopResultJson(const TLoopResult& Result);

} // namespace tandemo
