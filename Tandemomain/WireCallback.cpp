// SPDX-License-Identifier: MIT

#include "Tandemomain/WireCallback.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Tandemomain/ChannelCursor.h"
#include "Tandemomain/SharedState.h"

namespace {

// Copies one channel through all frames. Samples move as 32-bit patterns,
// never as floating-point values, so NaN payloads, infinities, negative zero
// and denormals arrive unchanged.
void CopyChannel(TChannelCursor<const std::byte> From, TChannelCursor<std::byte> To,
                 unsigned long Frames) TANDEMO_NONBLOCKING
{
    if (From.Step == 1 && To.Step == 1) {
        std::memcpy(To.Start, From.Start, Frames * SampleBytes);
        return;
    }
    for (unsigned long Frame = 0; Frame < Frames; ++Frame) {
        std::memcpy(To.Start, From.Start, SampleBytes);
        From.Start += From.Step * SampleBytes;
        To.Start += To.Step * SampleBytes;
    }
}

// Two channels between one interleaved block and two channel blocks, both
// channels in one loop. Each sample still moves as its 32-bit pattern; the
// pragma tells the compiler the loop has no dependences between frames (the
// blocks never overlap), which lets it move several frames per instruction.
void SplitTwo(const std::byte* __restrict Input, std::byte* __restrict Left,
              std::byte* __restrict Right, unsigned long Frames) TANDEMO_NONBLOCKING
{
#pragma omp simd
    for (unsigned long Frame = 0; Frame < Frames; ++Frame) {
        std::memcpy(Left + Frame * SampleBytes, Input + 2 * Frame * SampleBytes, SampleBytes);
        std::memcpy(Right + Frame * SampleBytes, Input + (2 * Frame + 1) * SampleBytes,
                    SampleBytes);
    }
}

void JoinTwo(const std::byte* __restrict Left, const std::byte* __restrict Right,
             std::byte* __restrict Output, unsigned long Frames) TANDEMO_NONBLOCKING
{
#pragma omp simd
    for (unsigned long Frame = 0; Frame < Frames; ++Frame) {
        std::memcpy(Output + 2 * Frame * SampleBytes, Left + Frame * SampleBytes, SampleBytes);
        std::memcpy(Output + (2 * Frame + 1) * SampleBytes, Right + Frame * SampleBytes,
                    SampleBytes);
    }
}

} // namespace

void MarkCallback(const PaStreamCallbackTimeInfo* TimeInfo) TANDEMO_NONBLOCKING
{
    if (TimeInfo != nullptr)
        StreamClock.Publish(TimeInfo->currentTime);
    else
        StreamClock.Clear();
}

int WireCallback(const void* Input, void* Output, unsigned long FrameCount,
                 const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags /*StatusFlags*/,
                 void* UserData) TANDEMO_NONBLOCKING
{
    MarkCallback(TimeInfo);

    if (Input == nullptr)
        return paContinue;

    const auto& Setup = *static_cast<const TDuplexSetup*>(UserData);
    // A side without channels or without a buffer has nothing to copy from or to.
    if (Output == nullptr || Setup.InputChannels < 1 || Setup.OutputChannels < 1)
        return paContinue;

    // Both sides interleaved with the same channel count: the passes below
    // would copy every column of the same grid, that is, the whole block.
    if (!Setup.InputNonInterleaved && !Setup.OutputNonInterleaved &&
        Setup.InputChannels == Setup.OutputChannels) {
        std::memcpy(Output, Input, FrameCount * std::size_t(Setup.InputChannels) * SampleBytes);
        return paContinue;
    }

    // Two channels on each side, one side interleaved and the other not:
    // both channels in one loop.
    if (Setup.InputChannels == 2 && Setup.OutputChannels == 2 &&
        Setup.InputNonInterleaved != Setup.OutputNonInterleaved) {
        if (Setup.OutputNonInterleaved) {
            const auto Table = static_cast<TPointerListPA>(Output);
            SplitTwo(static_cast<const std::byte*>(Input), static_cast<std::byte*>(Table[0]),
                     static_cast<std::byte*>(Table[1]), FrameCount);
        } else {
            const auto Table = static_cast<const void* const*>(Input);
            JoinTwo(static_cast<const std::byte*>(Table[0]),
                    static_cast<const std::byte*>(Table[1]), static_cast<std::byte*>(Output),
                    FrameCount);
        }
        return paContinue;
    }

    // Pass k carries input channel min(k, last input) to output channel
    // min(k, last output): surplus output channels repeat the last input
    // channel, surplus input channels all land on the last output channel.
    std::int32_t In = 0;
    std::int32_t Out = 0;
    bool InputDone = false;
    bool OutputDone = false;
    while (!(InputDone && OutputDone)) {
        CopyChannel(ChannelOf(static_cast<const std::byte*>(Input), Setup.InputNonInterleaved,
                              Setup.InputChannels, In),
                    ChannelOf(static_cast<std::byte*>(Output), Setup.OutputNonInterleaved,
                              Setup.OutputChannels, Out),
                    FrameCount);

        if (In < Setup.InputChannels - 1)
            ++In;
        else
            InputDone = true;
        if (Out < Setup.OutputChannels - 1)
            ++Out;
        else
            OutputDone = true;
    }
    return paContinue;
}
