// SPDX-License-Identifier: MIT

#include "loopback/LoopRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Tandemomain/ChannelCursor.h"

namespace tandemo {

namespace {

// Plays frames First.. of Channel's signal into Out; frames from Room on are
// silence.
void Play(TLoopSignal Signal, int Channel, std::uint32_t First, std::uint32_t Room,
          TChannelCursor<std::byte> Out, unsigned long Frames) TANDEMO_NONBLOCKING
{
    for (unsigned long I = 0; I < Frames; ++I) {
        const std::uint32_t Frame = First + std::uint32_t(I);
        const std::uint32_t Bits = Frame < Room ? SentSample(Signal, Channel, Frame) : 0u;
        std::memcpy(Out.Start + I * Out.Step * SampleBytes, &Bits, SampleBytes);
    }
}

} // namespace

TLoopFrames FramesIn(double SampleRate, double Seconds)
{
    return {std::uint32_t(std::clamp(std::ceil(SampleRate * Seconds), 1.0, 1e9))};
}

TLoopRecorder::TLoopRecorder(TLoopSignal Played, double SampleRate, double Seconds)
    : TLoopRecorder(Played, SampleRate, FramesIn(SampleRate, Seconds))
{
}

TLoopRecorder::TLoopRecorder(TLoopSignal Signal_, double SampleRate, TLoopFrames Length)
    : TLoopRecorder(Signal_, SampleRate, Length, Length)
{
}

TLoopRecorder::TLoopRecorder(TLoopSignal Signal_, double SampleRate, TLoopFrames Length,
                             TLoopFrames Kept)
    : Signal(Signal_), Rate(SampleRate), Room(std::max<std::uint32_t>(Length.Frames, 1)),
      Store(std::clamp<std::uint32_t>(Kept.Frames, 1, Room))
{
    for (std::vector<std::uint32_t>& Channel : Taken)
        Channel.assign(Store, 0u);
}

void TLoopRecorder::Restart(const TDuplexSetup& Setup)
{
    Layout = Setup;
    for (std::vector<std::uint32_t>& Channel : Taken)
        std::fill(Channel.begin(), Channel.end(), 0u);
    Count.store(0, std::memory_order_release);
}

void TLoopRecorder::Process(const void* Input, void* Output,
                            unsigned long FrameCount) TANDEMO_NONBLOCKING
{
    const std::uint32_t Done = Count.load(std::memory_order_relaxed);
    if (Output != nullptr)
        for (std::int32_t Channel = 0; Channel < Layout.OutputChannels; ++Channel) {
            const auto Out = ChannelOf(static_cast<std::byte*>(Output), Layout.OutputNonInterleaved,
                                       Layout.OutputChannels, Channel);
            // Output channels past the signal's play silence.
            Play(Signal, Channel, Channel < LoopChannels ? Done : Room, Room, Out, FrameCount);
        }
    const unsigned long Take = std::min<unsigned long>(FrameCount, Room - Done);
    if (Take == 0)
        return;
    // Where the frames go in the ring: up to its end, then from its start.
    const std::uint32_t Slot = Done % Store;
    const unsigned long First = std::min<unsigned long>(Take, Store - Slot);
    for (std::int32_t Channel = 0; Channel < LoopChannels; ++Channel) {
        std::uint32_t* To = Taken[Channel].data();
        if (Input == nullptr || Channel >= Layout.InputChannels) {
            // A missing input buffer or channel records silence.
            std::fill(To + Slot, To + Slot + First, 0u);
            std::fill(To, To + (Take - First), 0u);
            continue;
        }
        const auto In = ChannelOf(static_cast<const std::byte*>(Input), Layout.InputNonInterleaved,
                                  Layout.InputChannels, Channel);
        for (unsigned long I = 0; I < First; ++I)
            std::memcpy(To + Slot + I, In.Start + I * In.Step * SampleBytes, SampleBytes);
        for (unsigned long I = First; I < Take; ++I)
            std::memcpy(To + (I - First), In.Start + I * In.Step * SampleBytes, SampleBytes);
    }
    Count.store(Done + std::uint32_t(Take), std::memory_order_release);
}

TLoopRecording TLoopRecorder::Recording() const
{
    TLoopRecording Recording;
    Recording.Signal = Signal;
    Recording.SampleRate = Rate;
    const std::uint32_t Frames = std::min(Recorded(), Store);
    for (int Channel = 0; Channel < LoopChannels; ++Channel)
        Recording.Samples[Channel].assign(Taken[Channel].begin(), Taken[Channel].begin() + Frames);
    return Recording;
}

void TLoopRecorder::Read(std::uint32_t From, std::uint32_t Frames,
                         std::uint32_t* const Out[LoopChannels]) const
{
    const std::uint32_t Slot = From % Store;
    const std::uint32_t First = std::min(Frames, Store - Slot);
    for (int Channel = 0; Channel < LoopChannels; ++Channel) {
        const std::uint32_t* Ring = Taken[Channel].data();
        std::copy(Ring + Slot, Ring + Slot + First, Out[Channel]);
        std::copy(Ring, Ring + (Frames - First), Out[Channel] + First);
    }
}

} // namespace tandemo
