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

// The edges of an integer format whose bits Mask covers, as its bits.
std::uint32_t IntegerSpecial(std::uint32_t Index, std::uint32_t Mask) TANDEMO_NONBLOCKING
{
    const std::uint32_t Lowest = (Mask >> 1) + 1u;
    switch (Index) {
    case 0:
        return Lowest; // the most negative value
    case 1:
        return Lowest - 1u; // the most positive value
    case 2:
        return Mask; // -1
    case 3:
        return 1u; // +1
    case 4:
        return 0x5555'5555u & Mask; // alternating bits, positive
    case 5:
        return 0xAAAA'AAAAu & Mask; // alternating bits, negative
    case 6:
        return Lowest + 1u; // one above the most negative
    default:
        break;
    }
    return 0x0F0F'0F0Fu & Mask; // nibbles
}

// Exponent 128 (values in [2, 4)): bits 20-22 hold the channel, bits 0-19
// the frame. Channel 1 sets bit 22, so that the first two channels spell as
// they always have.
constexpr std::uint32_t OrdinaryBase = 0x4000'0000u;
constexpr std::uint32_t ChannelBits = 0x70'0000u;

std::uint32_t ChannelField(int Channel) TANDEMO_NONBLOCKING
{
    const auto C = std::uint32_t(Channel);
    return ((C & 1u) << 22) | (((C >> 1) & 1u) << 21) | (((C >> 2) & 1u) << 20);
}

int ChannelFromField(std::uint32_t Bits)
{
    return int(((Bits >> 22) & 1u) | (((Bits >> 21) & 1u) << 1) | (((Bits >> 20) & 1u) << 2));
}

// Which special a channel plays at a special frame: the first two channels
// half a round apart, the others in between.
std::uint32_t SpecialIndex(int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING
{
    const auto C = std::uint32_t(Channel);
    return (Frame / 8 + C * 4 + C / 2) % SpecialCount;
}

// An integer sample's layout: the 13 bits that spell it on top, the guard
// below.
constexpr int SpelledBits = 13;
constexpr int DataBits = 9;
constexpr std::uint32_t DataMask = (1u << DataBits) - 1u;
constexpr std::uint32_t PairMask = (1u << (2 * DataBits)) - 1u;

int GuardBits(TSampleFormat Format)
{
    return BitsOf(Format) - SpelledBits;
}

std::uint32_t WidthMask(TSampleFormat Format) TANDEMO_NONBLOCKING
{
    return BitsOf(Format) == 32 ? 0xFFFF'FFFFu : (1u << BitsOf(Format)) - 1u;
}

// A counter-based generator (the finaliser of SplitMix64): any frame of any
// channel costs the same few instructions, with no state to carry.
std::uint64_t Mix(std::uint64_t Z) TANDEMO_NONBLOCKING
{
    Z += 0x9E37'79B9'7F4A'7C15ull;
    Z = (Z ^ (Z >> 30)) * 0xBF58'476D'1CE4'E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D0'49BB'1331'11EBull;
    return Z ^ (Z >> 31);
}

std::uint32_t IntegerSample(TSampleFormat Format, int Channel,
                            std::uint32_t Frame) TANDEMO_NONBLOCKING
{
    if (Frame % 8 == 7) {
        return IntegerSpecial(SpecialIndex(Channel, Frame), WidthMask(Format));
    }
    const std::uint32_t Odd = Frame & 1u;
    const std::uint32_t Pair = Frame >> 1;
    const std::uint32_t Data = (Odd != 0u ? Pair >> DataBits : Pair) & DataMask;
    const std::uint32_t Spelled = (Odd << 12) | ((std::uint32_t(Channel) & 7u) << DataBits) | Data;
    const int Guard = GuardBits(Format);
    // The guard's top bit is set; below it, in the wider formats, bits
    // that differ from frame to frame, so that a copy must carry them all.
    const std::uint32_t Filler = Guard > 3
                                     ? std::uint32_t(Mix((std::uint64_t(Channel) << 32) | Frame)) &
                                           ((1u << (Guard - 3)) - 1u)
                                     : 0u;
    return ((Spelled << Guard) | (1u << (Guard - 1)) | Filler) & WidthMask(Format);
}

} // namespace

std::uint32_t SequenceSample(int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING
{
    if (Frame % 8 == 7)
        return Specials[SpecialIndex(Channel, Frame)];
    return OrdinaryBase | ChannelField(Channel) | (Frame & SequenceFrameMask);
}

std::uint32_t SequenceSample(TSampleFormat Format, int Channel,
                             std::uint32_t Frame) TANDEMO_NONBLOCKING
{
    if (Format == TSampleFormat::Float32)
        return SequenceSample(Channel, Frame);
    return IntegerSample(Format, Channel, Frame);
}

std::uint32_t SequencePeriodMask(TSampleFormat Format)
{
    return Format == TSampleFormat::Float32 ? SequenceFrameMask : (PairMask << 1) | 1u;
}

std::int64_t SequenceTolerance(TSampleFormat Format)
{
    if (Format == TSampleFormat::Float32)
        return 0;
    return (std::int64_t(1) << (GuardBits(Format) - 1)) - 1;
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

std::uint32_t SentSample(TLoopSignal Signal, TSampleFormat Format, int Channel,
                         std::uint32_t Frame) TANDEMO_NONBLOCKING
{
    if (Signal == TLoopSignal::Patterns)
        return SequenceSample(Format, Channel, Frame);
    return SampleBitsOf(Format, double(NoiseSample(Channel, Frame)));
}

bool DecodeSequenceSample(std::uint32_t Bits, int& Channel, std::uint32_t& FrameLowBits)
{
    if ((Bits & ~(ChannelBits | SequenceFrameMask)) != OrdinaryBase || Bits % 8 == 7)
        return false;
    Channel = ChannelFromField(Bits);
    FrameLowBits = Bits & SequenceFrameMask;
    return true;
}

bool DecodeSequencePair(TSampleFormat Format, std::uint32_t Even, std::uint32_t Odd, int& Channel,
                        std::uint32_t& FrameLowBits)
{
    if (Format == TSampleFormat::Float32)
        return false;
    const int Guard = GuardBits(Format);
    const std::uint32_t First = (Even & WidthMask(Format)) >> Guard;
    const std::uint32_t Second = (Odd & WidthMask(Format)) >> Guard;
    // The even frame is positive, the odd one negative, both of one channel.
    if ((First >> 12) != 0u || (Second >> 12) != 1u || ((First ^ Second) >> DataBits) != 8u)
        return false;
    const std::uint32_t Low = First & DataMask;
    // The odd frame of every fourth pair is a special, not the pair's half.
    if (Low % 4 == 3)
        return false;
    Channel = int((First >> DataBits) & 7u);
    FrameLowBits = (((Second & DataMask) << DataBits) | Low) << 1;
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
