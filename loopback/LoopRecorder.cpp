// SPDX-License-Identifier: MIT

#include "loopback/LoopRecorder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

namespace tandemo {

namespace {

// Plays frames First.. of Channel's signal into Out, in Format; frames from
// Room on are silence.
void Play(TLoopSignal Signal, TSampleFormat Format, int Channel, std::uint32_t First,
          std::uint32_t Room, TSampleCursor<std::byte> Out,
          unsigned long Frames) TANDEMO_NONBLOCKING
{
    for (unsigned long I = 0; I < Frames; ++I) {
        const std::uint32_t Frame = First + std::uint32_t(I);
        const std::uint32_t Bits = Frame < Room ? SentSample(Signal, Format, Channel, Frame) : 0u;
        WriteSample(Format, Out.Start + I * Out.Stride, Bits);
    }
}

} // namespace

int LoopChannelsOf(const TDuplexSetup& Setup)
{
    const std::int32_t In = Setup.InputChannels, Out = Setup.OutputChannels;
    const std::int32_t Both = In <= 0 ? Out : Out <= 0 ? In : std::min(In, Out);
    return int(std::clamp<std::int32_t>(Both, 1, MaxLoopChannels));
}

TLoopFrames FramesIn(double SampleRate, double Seconds)
{
    return {std::uint32_t(std::clamp(std::ceil(SampleRate * Seconds), 1.0, MostLoopFrames))};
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
    : TLoopRecorder(Signal_, TSampleFormat::Float32, SampleRate, Length, Kept)
{
}

TLoopRecorder::TLoopRecorder(TLoopSignal Signal_, TSampleFormat Format, double SampleRate,
                             TLoopFrames Length, TLoopFrames Kept)
    : Signal(Signal_), SampleFormat(Format), Rate(SampleRate),
      Room(std::max<std::uint32_t>(Length.Frames, 1)),
      Store(std::clamp<std::uint32_t>(Kept.Frames, 1, Room))
{
}

void TLoopRecorder::Restart(const TDuplexSetup& Setup)
{
    Layout = Setup;
    Looped = LoopChannelsOf(Setup);
    // Room for the looped channels only: the memory of a mono loop is that
    // of one channel.
    for (int Channel = 0; Channel < MaxLoopChannels; ++Channel) {
        auto& Slots = Taken[Channel];
        if (Channel >= Looped) {
            Slots.reset();
            continue;
        }
        if (!Slots)
            Slots = std::make_unique<std::atomic<std::uint32_t>[]>(Store);
        for (std::uint32_t Slot = 0; Slot < Store; ++Slot)
            Slots[Slot].store(0u, std::memory_order_relaxed);
    }
    Claim.store(0, std::memory_order_relaxed);
    Count.store(0, std::memory_order_release);
}

void TLoopRecorder::Process(const void* Input, void* Output,
                            unsigned long FrameCount) TANDEMO_NONBLOCKING
{
    const std::uint32_t Done = Count.load(std::memory_order_relaxed);
    if (Output != nullptr)
        for (std::int32_t Channel = 0; Channel < Layout.OutputChannels; ++Channel) {
            const auto Out =
                SampleChannelOf(static_cast<std::byte*>(Output), Layout.OutputNonInterleaved,
                                Layout.OutputChannels, Channel, SampleFormat);
            // Output channels past the loop's play silence.
            Play(Signal, SampleFormat, Channel, Channel < Looped ? Done : Room, Room, Out,
                 FrameCount);
        }
    const unsigned long Take = std::min<unsigned long>(FrameCount, Room - Done);
    if (Take == 0)
        return;
    // The frames about to be written are claimed before the first sample
    // is. Each sample is stored with release, so that a reader whose
    // acquiring load copied any of them also sees the claim made before.
    Claim.store(Done + std::uint32_t(Take), std::memory_order_relaxed);
    // The noise's analysis works on float values: an integer sample of it
    // is kept as the float of its value.
    const bool AsValue = Signal == TLoopSignal::Noise && SampleFormat != TSampleFormat::Float32;
    for (std::int32_t Channel = 0; Channel < Looped; ++Channel) {
        std::atomic<std::uint32_t>* To = Taken[Channel].get();
        if (Input == nullptr || Channel >= Layout.InputChannels) {
            // A missing input buffer or channel records silence.
            for (unsigned long I = 0; I < Take; ++I)
                To[(Done + std::uint32_t(I)) % Store].store(0u, std::memory_order_release);
            continue;
        }
        const auto In =
            SampleChannelOf(static_cast<const std::byte*>(Input), Layout.InputNonInterleaved,
                            Layout.InputChannels, Channel, SampleFormat);
        for (unsigned long I = 0; I < Take; ++I) {
            std::uint32_t Bits = ReadSample(SampleFormat, In.Start + I * In.Stride);
            if (AsValue)
                Bits = std::bit_cast<std::uint32_t>(float(SampleValue(SampleFormat, Bits)));
            To[(Done + std::uint32_t(I)) % Store].store(Bits, std::memory_order_release);
        }
    }
    Count.store(Done + std::uint32_t(Take), std::memory_order_release);
}

TLoopRecording TLoopRecorder::Recording() const
{
    TLoopRecording Recording;
    Recording.Signal = Signal;
    Recording.Format = SampleFormat;
    Recording.SampleRate = Rate;
    Recording.Channels = Looped;
    const std::uint32_t Frames = std::min(Recorded(), Store);
    for (int Channel = 0; Channel < Looped; ++Channel)
        for (std::uint32_t Frame = 0; Frame < Frames; ++Frame)
            Recording.Samples[Channel].push_back(
                Taken[Channel][Frame].load(std::memory_order_relaxed));
    return Recording;
}

bool TLoopRecorder::Read(std::uint32_t From, std::uint32_t Frames,
                         std::uint32_t* const Out[MaxLoopChannels]) const
{
    for (int Channel = 0; Channel < Looped; ++Channel)
        for (std::uint32_t I = 0; I < Frames; ++I)
            Out[Channel][I] = Taken[Channel][(From + I) % Store].load(std::memory_order_acquire);
    // The claim the callback made before any write copied above: frames
    // whose slots it claimed for a later frame may hold that one.
    return Claim.load(std::memory_order_relaxed) - From <= Store;
}

} // namespace tandemo
