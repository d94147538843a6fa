// SPDX-License-Identifier: MIT

#include "run/FormatWire.h"

#include <cstddef>
#include <cstring>

#include "Tandemomain/WireCallback.h"

namespace tandemo {

// Copies input to output inside the audio callback, as untouched sample bits, with its user data
// only read. The time is marked before the early returns, so a call without buffers or channels is
// marked too. Each pass picks one input and one output channel and copies either in one block or
// sample by sample.
int FormatWireCallback(const void* Input, void* Output, unsigned long FrameCount,
                       const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags,
                       void* UserData) TANDEMO_NONBLOCKING
{
    MarkCallback(TimeInfo);
    if (Input == nullptr || Output == nullptr)
        return paContinue;
    const auto& Wire = *static_cast<const TFormatWire*>(UserData);
    const TDuplexSetup& Setup = Wire.Setup;
    if (Setup.InputChannels < 1 || Setup.OutputChannels < 1)
        return paContinue;
    const std::size_t Bytes = BytesOf(Wire.Format);
    // The larger count sets the passes, and the shorter side stays on its last channel. With 1
    // input and 2 outputs, pass 1 copies input 0 to output 1; with 2 inputs and 1 output, pass 1
    // overwrites output 0 with input 1.
    const std::int32_t Passes =
        Setup.InputChannels > Setup.OutputChannels ? Setup.InputChannels : Setup.OutputChannels;
    for (std::int32_t Pass = 0; Pass < Passes; ++Pass) {
        const std::int32_t In = Pass < Setup.InputChannels ? Pass : Setup.InputChannels - 1;
        const std::int32_t Out = Pass < Setup.OutputChannels ? Pass : Setup.OutputChannels - 1;
        auto From = SampleChannelOf(static_cast<const std::byte*>(Input), Setup.InputNonInterleaved,
                                    Setup.InputChannels, In, Wire.Format);
        auto To = SampleChannelOf(static_cast<std::byte*>(Output), Setup.OutputNonInterleaved,
                                  Setup.OutputChannels, Out, Wire.Format);
        // A stride of one sample on both sides means the channel lies contiguous in both buffers.
        if (From.Stride == Bytes && To.Stride == Bytes) {
            std::memcpy(To.Start, From.Start, FrameCount * Bytes);
            continue;
        }
        for (unsigned long Frame = 0; Frame < FrameCount; ++Frame) {
            std::memcpy(To.Start, From.Start, Bytes);
            From.Start += From.Stride;
            To.Start += To.Stride;
        }
    }
    return paContinue;
}

} // namespace tandemo
