// SPDX-License-Identifier: MIT

#pragma once

// The sample formats a check's streams may take, and how one sample of each
// moves as bits: read from a buffer into the low bits of a 32-bit word, and
// written back from them, never through a floating-point value, so that
// every format is carried bit for bit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <portaudio.h>

#include "realtime/Realtime.h"

namespace tandemo {

enum class TSampleFormat { Float32, Int32, Int24, Int16 };

inline constexpr TSampleFormat SampleFormats[] = {TSampleFormat::Float32, TSampleFormat::Int32,
                                                  TSampleFormat::Int24, TSampleFormat::Int16};

// The library's format flag (paFloat32, paInt32, paInt24, paInt16).
[[nodiscard]] PaSampleFormat PaFormatOf(TSampleFormat Format);
// Bytes one sample takes in a buffer: 4, 4, 3 (packed) or 2.
[[nodiscard]] constexpr std::size_t BytesOf(TSampleFormat Format)
{
    switch (Format) {
    case TSampleFormat::Int24:
        return 3;
    case TSampleFormat::Int16:
        return 2;
    case TSampleFormat::Float32:
    case TSampleFormat::Int32:
        break;
    }
    return 4;
}
// Bits one sample carries: 32, 32, 24 or 16.
[[nodiscard]] constexpr int BitsOf(TSampleFormat Format)
{
    return int(BytesOf(Format)) * 8;
}
// "float32", "int32", "int24", "int16": the option's words.
[[nodiscard]] const char* FormatName(TSampleFormat Format);
[[nodiscard]] std::optional<TSampleFormat> FormatNamed(std::string_view Name);

// One sample at At as its bits, in the low BitsOf(Format) bits of the word
// (the higher ones zero). Samples lie in the machine's own byte order, as
// the library hands them over.
[[nodiscard]] std::uint32_t ReadSample(TSampleFormat Format,
                                       const std::byte* At) TANDEMO_NONBLOCKING;
// Writes the low BitsOf(Format) bits of Bits as one sample at At.
void WriteSample(TSampleFormat Format, std::byte* At, std::uint32_t Bits) TANDEMO_NONBLOCKING;

// A sample's value relative to full scale: a float's own value; an
// integer's over 2^(bits - 1), so that the most negative one is -1.0.
[[nodiscard]] double SampleValue(TSampleFormat Format, std::uint32_t Bits) TANDEMO_NONBLOCKING;
// The sample nearest to Value (relative to full scale, clamped to the
// format's range for an integer), as bits.
[[nodiscard]] std::uint32_t SampleBitsOf(TSampleFormat Format, double Value) TANDEMO_NONBLOCKING;

// One channel of a callback's buffer argument in a format of any width:
// where its first sample starts and how many bytes lie between two of its
// frames.
template <typename TByte> struct TSampleCursor {
    TByte* Start;
    std::size_t Stride;
};

template <typename TByte>
TSampleCursor<TByte> SampleChannelOf(TByte* Buffer, bool NonInterleaved, std::int32_t Channels,
                                     std::int32_t Channel, TSampleFormat Format) TANDEMO_NONBLOCKING
{
    const std::size_t Bytes = BytesOf(Format);
    if (NonInterleaved) {
        // The buffer argument is the library's table of channel pointers.
        const auto Table = reinterpret_cast<void* const*>(Buffer);
        return {static_cast<TByte*>(Table[Channel]), Bytes};
    }
    return {Buffer + std::size_t(Channel) * Bytes, std::size_t(Channels) * Bytes};
}

} // namespace tandemo
