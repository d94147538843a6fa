// SPDX-License-Identifier: MIT

#include "loopback/LoopSignal.h"

#include <bit>
#include <vector>

#include "text/Number.h"

namespace tandemo {

namespace {

// Values a floating-point copy could alter, each at a bit pattern of its own.
constexpr std::uint32_t Specials[] = {
    0x8000'0000u, // negative zero
    0x0000'0001u, // the smallest denormal
    0x807F'FFFFu, // the largest negative denormal
    0x7F80'0000u, // positive infinity
    0xFF80'0000u, // negative infinity
    0x7F80'0001u, // signalling NaN, smallest payload
    0xFFA5'A5A5u, // negative signalling NaN with a payload
    0x7FC0'1234u, // quiet NaN with a payload
};
constexpr std::uint32_t SpecialCount = sizeof(Specials) / sizeof(Specials[0]);

// Exponent 128 (values in [2, 4)): bit 22 holds the channel, bits 0-21 the
// frame.
constexpr std::uint32_t OrdinaryBase = 0x4000'0000u;
constexpr std::uint32_t ChannelBit = 1u << 22;

// A counter-based generator (the finaliser of SplitMix64): any frame of any
// channel costs the same few instructions, with no state to carry.
std::uint64_t Mix(std::uint64_t Z) TANDEMO_NONBLOCKING
{
    Z += 0x9E37'79B9'7F4A'7C15ull;
    Z = (Z ^ (Z >> 30)) * 0xBF58'476D'1CE4'E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D0'49BB'1331'11EBull;
    return Z ^ (Z >> 31);
}

} // namespace

std::uint32_t SequenceSample(int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING
{
    if (Frame % 8 == 7) {
        // Channel 1 runs through the specials half a round behind channel 0.
        const std::uint32_t Index = (Frame / 8 + std::uint32_t(Channel) * 4) % SpecialCount;
        return Specials[Index];
    }
    return OrdinaryBase | (std::uint32_t(Channel) << 22) | (Frame & SequenceFrameMask);
}

float NoiseSample(int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING
{
    const std::uint64_t Bits = Mix((std::uint64_t(Channel) << 32) | Frame);
    return (Bits >> 63) != 0 ? NoiseAmplitude : -NoiseAmplitude;
}

std::uint32_t SentSample(TLoopSignal Signal, int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING
{
    if (Signal == TLoopSignal::Patterns)
        return SequenceSample(Channel, Frame);
    return std::bit_cast<std::uint32_t>(NoiseSample(Channel, Frame));
}

bool DecodeSequenceSample(std::uint32_t Bits, int& Channel, std::uint32_t& FrameLowBits)
{
    if ((Bits & ~(ChannelBit | SequenceFrameMask)) != OrdinaryBase || Bits % 8 == 7)
        return false;
    Channel = (Bits & ChannelBit) != 0 ? 1 : 0;
    FrameLowBits = Bits & SequenceFrameMask;
    return true;
}

std::string SpecialPatternsText()
{
    std::vector<std::string> Patterns;
    for (const std::uint32_t Bits : Specials)
        Patterns.push_back(Hex(Bits));
    return Joined(Patterns, " ");
}

} // namespace tandemo
