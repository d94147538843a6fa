// SPDX-License-Identifier: MIT

#pragma once

// The memory and progress of one loopback measurement: what the loop
// callback plays and what it has taken down. All memory is allocated when
// the recorder is made, before any stream starts; the callback only writes
// into it and publishes its progress through atomic counters: the frames it
// is about to write before it writes them, and the frames written after.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "loopback/LoopSignal.h"
#include "realtime/Realtime.h"
#include "Tandemomain/SharedState.h"

namespace tandemo {

// What a finished measurement hands to the analysis: the signal that was
// played and, per channel, the bit patterns that came back, frame by frame
// from the stream's first callback on. Frame n of the recording came in
// during the same callback as frame n of the signal went out.
struct TLoopRecording {
    TLoopSignal Signal = TLoopSignal::Noise;
    double SampleRate = 0.0;
    std::vector<std::uint32_t> Samples[LoopChannels];

    std::uint32_t Frames() const { return std::uint32_t(Samples[0].size()); }
};

// A length in frames, where a recorder is sized by frames, not seconds.
struct TLoopFrames {
    std::uint32_t Frames;
};

// Seconds of audio at SampleRate, in whole frames: at least one, and at
// most a billion (a length the ring's frame counter holds).
[[nodiscard]] TLoopFrames FramesIn(double SampleRate, double Seconds);

class TLoopRecorder {
public:
    // Room for Seconds of audio at SampleRate on each channel (at least one
    // frame).
    TLoopRecorder(TLoopSignal Signal, double SampleRate, double Seconds);
    // Room for Length.Frames frames on each channel (at least one).
    TLoopRecorder(TLoopSignal Signal, double SampleRate, TLoopFrames Length);
    // Plays and records Length.Frames frames, but keeps only the last
    // Kept.Frames of them, in a ring that a reader empties as it fills: the
    // memory of a long run is that of its ring.
    TLoopRecorder(TLoopSignal Signal, double SampleRate, TLoopFrames Length, TLoopFrames Kept);
    TLoopRecorder(const TLoopRecorder&) = delete;
    TLoopRecorder& operator=(const TLoopRecorder&) = delete;

    // Starts over for a stream opened with Setup's layouts and channel
    // counts. Call only while no stream runs with this recorder.
    void Restart(const TDuplexSetup& Setup);

    // One callback's worth: plays the next FrameCount frames of the signal
    // on every output channel that has one (silence on the others, and once
    // the recording is full) and records the first LoopChannels input
    // channels. A missing input buffer records silence; a missing output
    // buffer is left alone. Runs on the audio thread.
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
    // channel to Out; any thread, while the callback goes on recording
    // after them. False when the callback may have written over any of
    // them before or while they were copied: Out is then not to be used.
    [[nodiscard]] bool Read(std::uint32_t From, std::uint32_t Count,
                            std::uint32_t* const Out[LoopChannels]) const;

    const TDuplexSetup& Setup() const { return Layout; }

private:
    const TLoopSignal Signal;
    const double Rate;
    const std::uint32_t Room;
    const std::uint32_t Store;
    TDuplexSetup Layout;
    // The ring's samples are atomics, written with release and read with
    // acquire (plain moves on the platforms built for), so that a reader
    // may copy a slot the callback writes at the same time and then find
    // out from the claim that it did.
    std::unique_ptr<std::atomic<std::uint32_t>[]> Taken[LoopChannels];
    // Frames recorded and published; frames the callback has begun to write
    // (Count, or more while a callback writes).
    std::atomic<std::uint32_t> Count{0};
    std::atomic<std::uint32_t> Claim{0};
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free,
                  "the recorder's progress and samples must be lock-free on this platform");
};

} // namespace tandemo
