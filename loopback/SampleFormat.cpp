// SPDX-License-Identifier: MIT

#include "loopback/SampleFormat.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace tandemo {

// Maps each sample format to its PortAudio flag and its name, and moves single samples between
// buffer bytes, a 32-bit word and a double relative to full scale. ReadSample and WriteSample only
// copy bytes, while SampleValue and SampleBitsOf do the arithmetic on the words. Nothing here
// keeps state, so the calls need no order.
PaSampleFormat PaFormatOf(TSampleFormat Format)
{
    switch (Format) {
    case TSampleFormat::Int32:
        return paInt32;
    case TSampleFormat::Int24:
        return paInt24;
    case TSampleFormat::Int16:
        return paInt16;
    case TSampleFormat::Float32:
        break;
    }
    return paFloat32;
}

const char* FormatName(TSampleFormat Format)
{
    switch (Format) {
    case TSampleFormat::Int32:
        return "int32";
    case TSampleFormat::Int24:
        return "int24";
    case TSampleFormat::Int16:
        return "int16";
    case TSampleFormat::Float32:
        break;
    }
    return "float32";
}

// Compares against FormatName's own words, so the two directions cannot drift apart; the match is
// exact, case included.
std::optional<TSampleFormat> FormatNamed(std::string_view Name)
{
    for (const TSampleFormat Format : SampleFormats)
        if (Name == FormatName(Format))
            return Format;
    return std::nullopt;
}

std::uint32_t ReadSample(TSampleFormat Format, const std::byte* At) TANDEMO_NONBLOCKING
{
    switch (Format) {
    case TSampleFormat::Int16: {
        std::uint16_t Bits = 0;
        std::memcpy(&Bits, At, 2);
        return Bits;
    }
    // The three bytes must land in the word's low end, which on a big-endian machine starts one
    // byte in. The sign is not extended: -1 reads as 0x00FFFFFF.
    case TSampleFormat::Int24: {
        std::uint32_t Bits = 0;
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(&Bits, At, 3);
        else
            std::memcpy(reinterpret_cast<std::byte*>(&Bits) + 1, At, 3);
        return Bits;
    }
    case TSampleFormat::Float32:
    case TSampleFormat::Int32:
        break;
    }
    std::uint32_t Bits = 0;
    std::memcpy(&Bits, At, 4);
    return Bits;
}

void WriteSample(TSampleFormat Format, std::byte* At, std::uint32_t Bits) TANDEMO_NONBLOCKING
{
    switch (Format) {
    case TSampleFormat::Int16: {
        const auto Low = std::uint16_t(Bits);
        std::memcpy(At, &Low, 2);
        return;
    }
    case TSampleFormat::Int24:
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(At, &Bits, 3);
        else
            std::memcpy(At, reinterpret_cast<const std::byte*>(&Bits) + 1, 3);
        return;
    case TSampleFormat::Float32:
    case TSampleFormat::Int32:
        break;
    }
    std::memcpy(At, &Bits, 4);
}

double SampleValue(TSampleFormat Format, std::uint32_t Bits) TANDEMO_NONBLOCKING
{
    if (Format == TSampleFormat::Float32)
        return double(std::bit_cast<float>(Bits));
    const int Width = BitsOf(Format);
    // Sign-extends the sample's bits into a whole word.
    const auto Value = std::int32_t(Bits << (32 - Width)) >> (32 - Width);
    return double(Value) / std::ldexp(1.0, Width - 1);
}

std::uint32_t SampleBitsOf(TSampleFormat Format, double Value) TANDEMO_NONBLOCKING
{
    // A float is not clamped, so values beyond full scale pass through.
    if (Format == TSampleFormat::Float32)
        return std::bit_cast<std::uint32_t>(float(Value));
    const int Width = BitsOf(Format);
    const double Scale = std::ldexp(1.0, Width - 1);
    const double Scaled = std::nearbyint(Value * Scale);
    // Positive full scale has no integer of its own: in Int16, 1.0 scales to 32768 and is held at
    // 32767.
    const double Clamped = Scaled < -Scale ? -Scale : Scaled > Scale - 1.0 ? Scale - 1.0 : Scaled;
    const auto Sample = std::int64_t(Clamped);
    // Shifting a 32-bit one by 32 is undefined, hence the separate case. The mask clears the sign
    // bits above a narrower sample: -1 in Int16 becomes 0x0000FFFF, as ReadSample gives it.
    const std::uint32_t Mask = Width == 32 ? 0xFFFF'FFFFu : (1u << Width) - 1u;
    return std::uint32_t(Sample) & Mask;
}

} // namespace tandemo
