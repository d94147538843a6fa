// SPDX-License-Identifier: MIT

#pragma once

// What came back through a loop: found off the audio thread from the
// recording as it arrives, block by block, against the signal that was
// played, in memory that does not grow with the length of the run.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loopback/LoopRecorder.h"

namespace tandemo {

class TJsonWriter;

// One recorded channel.
struct TLoopChannel {
    // The played channel heard on this recorded channel, -1 for none.
    int From = -1;
    // Frames from a frame's going out to its coming back, for the most
    // frames of this channel.
    std::int64_t DelayFrames = 0;
    // Level of what came back relative to what was sent, in dB.
    double LevelDb = 0.0;
    // The channel came back with its polarity turned over.
    bool Inverted = false;
    // The channel held something other than silence while the signal
    // played, but nothing that could be told as the signal: changed beyond
    // recognition rather than missing.
    bool Unrecognised = false;
    // The noise: the power of what came back besides the signal (once the
    // played signal, delayed and scaled as the loop does, is taken away)
    // relative to the signal's, in dB; at least ResidualFloorDb. Nothing
    // for a channel that did not come back and for the patterns, whose
    // changed frames tell the same bit for bit.
    std::optional<double> ResidualDb = std::nullopt;
};

// A residual is given down to this; a loop that is bit for bit has none.
inline constexpr double ResidualFloorDb = -200.0;
// A residual above this is a foreign signal in the loop. Through a JACK
// loop the noise comes back as sent (no residual at all), and a loop that
// drifts by 20 or 200 ppm, whose frames at each step lie half way between
// two, leaves -45 and -36 dB; noise at -40 dBFS added to the loop stands at
// -20 dB, noise at -20 dBFS at 0 dB, a sine at a peak of 0.2 at +3 dB.
inline constexpr double ForeignSignalDb = -30.0;

// Where the loop broke once: frames went missing, or frames that are no
// frame of the signal came in between.
struct TLoopEvent {
    // The recorded frame at which it happened.
    std::int64_t At = 0;
    std::int64_t Lost = 0;
    std::int64_t Inserted = 0;
    // The delay of the frames just before and just after.
    std::int64_t DelayBefore = 0;
    std::int64_t DelayAfter = 0;
};

// The loop over one stretch of the run, for a picture of it: per recorded
// channel the delays seen and the level, NaN where nothing came back.
struct TLoopPoint {
    std::int64_t From = 0;
    std::int64_t Frames = 0;
    std::int64_t DelayMin[MaxLoopChannels] = {};
    std::int64_t DelayMax[MaxLoopChannels] = {};
    double LevelDb[MaxLoopChannels] = {};
};

struct TLoopResult {
    TLoopSignal Signal = TLoopSignal::Noise;
    TSampleFormat Format = TSampleFormat::Float32;
    double SampleRate = 0.0;
    std::uint32_t RecordedFrames = 0;
    // The channels looped: Channels[0] to Channels[ChannelCount - 1], each
    // recorded channel and the played channel of the same number.
    int ChannelCount = 2;
    TLoopChannel Channels[MaxLoopChannels];

    // Frames of the signal played before the loop first brought it back: a
    // loop linked after the stream started, or a device settling.
    std::int64_t SettlingFrames = 0;
    // Frames of the signal that did not come back after that: dropped, or
    // replaced by silence. Each frame counts once, however many channels
    // lost it; a stretch is one place where frames went.
    std::int64_t LostFrames = 0;
    std::int64_t LostStretches = 0;
    // Recorded frames that are no frame of the signal in its place: silence
    // or repeats pushed in between frames that came back.
    std::int64_t InsertedFrames = 0;
    std::int64_t InsertedStretches = 0;
    // The pattern signal only: frames that came back, or stood where a frame
    // should have, with a sample that is not the sent one bit for bit.
    std::int64_t ChangedFrames = 0;
    // The integer formats: how far the changed samples that came back in
    // their place lay from the sent ones, at most, in steps of the format;
    // and whether each of them is the sent sample one step nearer zero, as
    // the audio library's scaling to and from a float server's samples
    // (by 2^-15 one way and 32767 the other, for 16 bits) brings it back.
    std::int64_t LargestChangeSteps = 0;
    bool ChangesOneStepNearerZero = false;
    // Each place where frames were lost or inserted, in order; the first
    // MaxEvents only, with the number left out.
    std::vector<TLoopEvent> Events;
    std::int64_t EventsLeftOut = 0;
    static constexpr std::size_t MaxEvents = 1000;

    // A loop between two clocks: the delay grew (positive) or shrank by
    // this many frames per million, through frames inserted or dropped one
    // at a time at an even pace. Those frames are counted here, not as lost
    // or inserted. 0 when the delay held.
    double DriftPpm = 0.0;
    std::int64_t DriftFrames = 0;
    std::int64_t DriftSteps = 0;

    // Delays were searched from 0 up to this many frames; where nothing came
    // back, a loop with a longer delay would not have been found.
    std::int64_t SearchedDelayFrames = 0;
    // Something came back that was not silence, but the signal was not
    // found within the delays searched, and longer ones were not searched:
    // the run was too short or the loop's delay too long.
    bool SearchTooShort = false;

    // Frames the analysis could not read before the recorder's ring went
    // round over them (the run's thread was held up): taken as silence.
    std::int64_t UnreadFrames = 0;

    // The loop over the run, in at most MaxPoints stretches of equal length.
    std::vector<TLoopPoint> Timeline;
    static constexpr std::size_t MaxPoints = 512;

    // Nothing of the signal came back on any channel.
    bool NothingCameBack() const;
    // Every played channel came back, but some on a recorded channel of
    // another number: for two channels, each on the other's.
    bool ChannelsSwapped() const;
    // A played channel that came back on no recorded channel.
    bool ChannelMissing() const;
    // A returning channel came back with its polarity turned over.
    bool Inverted() const;
    // The round-trip delay: the first returning channel's, or nothing.
    std::optional<std::int64_t> DelayFrames() const;
    double DelayMs(std::int64_t Frames) const;
    // The level of the returning channels when they agree to a hundredth of
    // a decibel, or nothing: a level that differs per channel is only given
    // per channel.
    std::optional<double> LevelDb() const;
    // The pattern signal: every frame that came back, came back bit for bit
    // on its own channel. Nothing for the noise.
    std::optional<bool> Exact() const;
    // Something besides the signal came back on a channel, well above what
    // a clean loop brings back: a foreign signal in the loop.
    bool ForeignSignal() const;
};

// The loop as far as the analysis has followed it, while it runs: whether
// the signal has come back yet, at which delay (the first returning
// channel's), and the frames lost and inserted so far.
struct TLoopProgress {
    bool Found = false;
    std::int64_t DelayFrames = 0;
    std::int64_t LostFrames = 0;
    std::int64_t InsertedFrames = 0;
};

// The delays searched, from 0 up to this many frames; 0 means six seconds
// of audio.
struct TLoopAnalysisLimits {
    std::uint32_t MaxDelayFrames = 0;
};

class TLoopTracker;

// The analysis as the recording arrives: all its memory is allocated when
// it is made or restarted, whatever the length of the run.
class TLoopAnalyser {
public:
    TLoopAnalyser(TLoopSignal Signal, TSampleFormat Format, double SampleRate,
                  TLoopAnalysisLimits Limits = {});
    ~TLoopAnalyser();
    TLoopAnalyser(const TLoopAnalyser&) = delete;
    TLoopAnalyser& operator=(const TLoopAnalyser&) = delete;

    // Starts over for a new recording of Channels channels (1 to
    // MaxLoopChannels).
    void Restart(int Channels);
    // The next Count recorded frames of each channel.
    void Feed(const std::uint32_t* const Channels[MaxLoopChannels], std::uint32_t Count);
    // What the frames fed so far show.
    [[nodiscard]] TLoopProgress Progress() const;
    // What came back; the analyser then needs a Restart before it is fed
    // again.
    [[nodiscard]] TLoopResult Finish();

private:
    std::unique_ptr<TLoopTracker> Tracker;
};

// A whole recording at once.
TLoopResult AnalyseLoop(const TLoopRecording& Recording, TLoopAnalysisLimits Limits = {});

// What the changed frames of an integer format came to, in words: "each
// sample one step nearer zero: ..." or "each sample by at most 3 steps";
// empty where nothing was measured of them.
std::string ChangesText(const TLoopResult& Result);
// The channels that came back on others, as "input channel 3 carries output
// channel 4, input channel 4 output channel 3"; empty for none.
std::string CrossedChannelsText(const TLoopResult& Result);

// The result as indented text lines, each ending in a newline.
std::string LoopResultText(const TLoopResult& Result);
// The result as one JSON object, at the writer's place in its document.
void WriteLoopResultJson(TJsonWriter& Json, const TLoopResult& Result);

} // namespace tandemo
