// SPDX-License-Identifier: MIT

#pragma once

// The memory and progress of one loopback measurement: what the loop
// callback plays and what it has taken down, in the stream's sample format
// and on as many channels as the stream loops. All memory is allocated when
// the recorder is made or restarted, before any stream starts; the callback
// only writes into it and publishes its progress through atomic counters:
// the frames it is about to write before it writes them, and the frames
// written after.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "loopback/LoopSignal.h"
#include "realtime/Realtime.h"
#include "Tandemomain/SharedState.h"

namespace tandemo {

// What a finished measurement hands to the analysis: the signal that was
// played, its format and, per looped channel, what came back, frame by frame
// from the stream's first callback on. Frame n of the recording came in
// during the same callback as frame n of the signal went out. The patterns
// are kept as the format's bits (in the low bits of each word), the noise
// as the 32-bit float of each sample's value, which is all its analysis
// needs.
struct TLoopRecording {
    TLoopSignal Signal = TLoopSignal::Noise;
    TSampleFormat Format = TSampleFormat::Float32;
    double SampleRate = 0.0;
    int Channels = 2;
    std::vector<std::uint32_t> Samples[MaxLoopChannels];

    std::uint32_t Frames() const { return std::uint32_t(Samples[0].size()); }
};

// A length in frames, where a recorder is sized by frames, not seconds.
struct TLoopFrames {
    std::uint32_t Frames;
};

// The most frames a loop records: a length the ring's frame counter holds.
inline constexpr double MostLoopFrames = 1e9;

// Seconds of audio at SampleRate, in whole frames: at least one, and at
// most MostLoopFrames.
[[nodiscard]] TLoopFrames FramesIn(double SampleRate, double Seconds);

// The channels a stream with Setup's channel counts loops: as many as the
// side with fewer has, up to MaxLoopChannels. A side without channels (a
// player alone, a recorder alone) takes the other side's count.
[[nodiscard]] int LoopChannelsOf(const TDuplexSetup& Setup);

class TLoopRecorder {
public:
    // Room for Seconds of audio at SampleRate on each channel (at least one
    // frame), in 32-bit float.
    TLoopRecorder(TLoopSignal Signal, double SampleRate, double Seconds);
    // Room for Length.Frames frames on each channel (at least one), in
    // 32-bit float.
    TLoopRecorder(TLoopSignal Signal, double SampleRate, TLoopFrames Length);
    TLoopRecorder(TLoopSignal Signal, double SampleRate, TLoopFrames Length, TLoopFrames Kept);
    // Plays and records Length.Frames frames in Format, but keeps only the
    // last Kept.Frames of them, in a ring that a reader empties as it fills:
    // the memory of a long run is that of its ring.
    TLoopRecorder(TLoopSignal Signal, TSampleFormat Format, double SampleRate, TLoopFrames Length,
                  TLoopFrames Kept);
    TLoopRecorder(const TLoopRecorder&) = delete;
    TLoopRecorder& operator=(const TLoopRecorder&) = delete;

    // Starts over for a stream opened with Setup's layouts and channel
    // counts, with room for the channels it loops. Call only while no stream
    // runs with this recorder.
    void Restart(const TDuplexSetup& Setup);

    // One callback's worth: plays the next FrameCount frames of the signal
    // on each looped output channel (silence on the others, and once the
    // recording is full) and records the looped input channels. A missing
    // input buffer records silence; a missing output buffer is left alone.
    // Runs on the audio thread.
    void Process(const void* Input, void* Output, unsigned long FrameCount) TANDEMO_NONBLOCKING;

    // Frames recorded so far; any thread.
    std::uint32_t Recorded() const TANDEMO_NONBLOCKING
    {
        return Count.load(std::memory_order_acquire);
    }
    // Frames the callback has recorded or is recording now; any thread.
    std::uint32_t Claimed() const TANDEMO_NONBLOCKING
    {
        return Claim.load(std::memory_order_acquire);
    }
    std::uint32_t Capacity() const TANDEMO_NONBLOCKING { return Room; }
    bool Full() const TANDEMO_NONBLOCKING { return Recorded() >= Room; }

    // What was recorded, trimmed to the recorded frames. Call once the
    // stream has stopped, on a recorder that kept every frame.
    TLoopRecording Recording() const;

    // Frames each channel keeps.
    std::uint32_t Kept() const { return Store; }
    // Copies recorded frames From to From + Count (all recorded) of each
    // looped channel to Out; any thread, while the callback goes on
    // recording after them. False when the callback may have written over
    // any of them before or while they were copied: Out is then not to be
    // used.
    [[nodiscard]] bool Read(std::uint32_t From, std::uint32_t Count,
                            std::uint32_t* const Out[MaxLoopChannels]) const;

    const TDuplexSetup& Setup() const { return Layout; }
    // The channels the stream loops, since the last restart.
    int Channels() const { return Looped; }
    TSampleFormat Format() const { return SampleFormat; }

private:
    const TLoopSignal Signal;
    const TSampleFormat SampleFormat;
    const double Rate;
    const std::uint32_t Room;
    const std::uint32_t Store;
    TDuplexSetup Layout;
    int Looped = 0;
    // The ring's samples are atomics, written with release and read with
    // acquire (plain moves on the platforms built for), so that a reader
    // may copy a slot the callback writes at the same time and then find
    // out from the claim that it did.
    std::unique_ptr<std::atomic<std::uint32_t>[]> Taken[MaxLoopChannels];
    // Frames recorded and published; frames the callback has begun to write
    // (Count, or more while a callback writes).
    std::atomic<std::uint32_t> Count{0};
    std::atomic<std::uint32_t> Claim{0};
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free,
                  "the recorder's progress and samples must be lock-free on this platform");
};

} // namespace tandemo
