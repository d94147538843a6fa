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
    for (auto& Channel : Taken)
        Channel = std::make_unique<std::atomic<std::uint32_t>[]>(Store);
}

void TLoopRecorder::Restart(const TDuplexSetup& Setup)
{
    Layout = Setup;
    for (auto& Channel : Taken)
        for (std::uint32_t Slot = 0; Slot < Store; ++Slot)
            Channel[Slot].store(0u, std::memory_order_relaxed);
    Claim.store(0, std::memory_order_relaxed);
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
    // The frames about to be written are claimed before the first sample
    // is. Each sample is stored with release, so that a reader whose
    // acquiring load copied any of them also sees the claim made before.
    Claim.store(Done + std::uint32_t(Take), std::memory_order_relaxed);
    for (std::int32_t Channel = 0; Channel < LoopChannels; ++Channel) {
        std::atomic<std::uint32_t>* To = Taken[Channel].get();
        if (Input == nullptr || Channel >= Layout.InputChannels) {
            // A missing input buffer or channel records silence.
            for (unsigned long I = 0; I < Take; ++I)
                To[(Done + std::uint32_t(I)) % Store].store(0u, std::memory_order_release);
            continue;
        }
        const auto In = ChannelOf(static_cast<const std::byte*>(Input), Layout.InputNonInterleaved,
                                  Layout.InputChannels, Channel);
        for (unsigned long I = 0; I < Take; ++I) {
            std::uint32_t Bits = 0u;
            std::memcpy(&Bits, In.Start + I * In.Step * SampleBytes, SampleBytes);
            To[(Done + std::uint32_t(I)) % Store].store(Bits, std::memory_order_release);
        }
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
        for (std::uint32_t Frame = 0; Frame < Frames; ++Frame)
            Recording.Samples[Channel].push_back(
                Taken[Channel][Frame].load(std::memory_order_relaxed));
    return Recording;
}

bool TLoopRecorder::Read(std::uint32_t From, std::uint32_t Frames,
                         std::uint32_t* const Out[LoopChannels]) const
{
    for (int Channel = 0; Channel < LoopChannels; ++Channel)
        for (std::uint32_t I = 0; I < Frames; ++I)
            Out[Channel][I] = Taken[Channel][(From + I) % Store].load(std::memory_order_acquire);
    // The claim the callback made before any write copied above: frames
    // whose slots it claimed for a later frame may hold that one.
    return Claim.load(std::memory_order_relaxed) - From <= Store;
}

} // namespace tandemo
