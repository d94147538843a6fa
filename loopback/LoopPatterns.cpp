// SPDX-License-Identifier: MIT

#include <cstdlib>

#include "loopback/LoopAnalysisParts.h"

namespace tandemo {

namespace {

constexpr std::uint32_t SignBit = 0x8000'0000u;
constexpr int ExponentShift = 23;
constexpr std::uint32_t ExponentMask = 0xFFu;
constexpr std::uint32_t MantissaMask = 0x7F'FFFFu;
// The exponent every ordinary sample of the sequence is played with.
constexpr int PlayedExponent = 128;

// An ordinary sample as a loop that flips its sign or scales it by a power
// of two brings it back; 0 where the scaled value would not be a normal
// float.
std::uint32_t Changed(const TCarrier& Carrier, std::uint32_t Sent)
{
    const int Exponent = PlayedExponent + Carrier.Shift;
    if (Exponent < 1 || Exponent > 254)
        return 0u;
    return ((Sent ^ Carrier.Flip) & (SignBit | MantissaMask)) |
           (std::uint32_t(Exponent) << ExponentShift);
}

// An integer sample's bits as its value.
std::int64_t Signed(TSampleFormat Format, std::uint32_t Bits)
{
    const int Drop = 32 - BitsOf(Format);
    return std::int64_t(std::int32_t(Bits << Drop) >> Drop);
}

bool SpelledFloat(std::uint32_t Bits, std::int64_t Frame, TCarrier& Carrier, std::int64_t& Delay)
{
    const int Exponent = int((Bits >> ExponentShift) & ExponentMask);
    if (Exponent < 1 || Exponent > 254)
        return false;
    // The mantissa as the ordinary sample it was sent as.
    int Channel = 0;
    std::uint32_t Low = 0;
    if (!DecodeSequenceSample(0x4000'0000u | (Bits & MantissaMask), Channel, Low))
        return false; // that frame carries a special, never an ordinary sample
    Carrier = TCarrier{};
    Carrier.From = Channel;
    Carrier.Flip = Bits & SignBit;
    Carrier.Shift = Exponent - PlayedExponent;
    Delay = std::int64_t((std::uint32_t(Frame) - Low) & SequenceFrameMask);
    return true;
}

} // namespace

std::int64_t StepsApart(TSampleFormat Format, std::uint32_t Got, std::uint32_t Sent)
{
    return std::llabs(Signed(Format, Got) - Signed(Format, Sent));
}

bool OneStepNearerZero(TSampleFormat Format, std::uint32_t Got, std::uint32_t Sent)
{
    const std::int64_t Value = Signed(Format, Sent);
    return Value != 0 && Signed(Format, Got) == (Value > 0 ? Value - 1 : Value + 1);
}

int PatternScore(TSampleFormat Format, const TCarrier& Carrier, std::uint32_t Bits,
                 std::int64_t Sent)
{
    if (Sent < 0 || Bits == 0u)
        return -1;
    const std::uint32_t Played = SequenceSample(Format, Carrier.From, std::uint32_t(Sent));
    if (Bits == Played)
        return 1;
    if (Format != TSampleFormat::Float32)
        return StepsApart(Format, Bits, Played) <= SequenceTolerance(Format) ? 1 : -1;
    // The specials (every eighth frame) have no value a gain maps by rule.
    if ((Carrier.Flip != 0u || Carrier.Shift != 0) && Sent % 8 != 7 &&
        Bits == Changed(Carrier, Played))
        return 1;
    return -1;
}

bool SpelledCarrier(TSampleFormat Format, const THistory& History, int C, std::int64_t Frame,
                    TCarrier& Carrier, std::int64_t& Delay)
{
    if (Format == TSampleFormat::Float32)
        return SpelledFloat(History.At(C, Frame), Frame, Carrier, Delay);
    if (Frame + 1 >= History.Written)
        return false;
    int Channel = 0;
    std::uint32_t Low = 0;
    if (!DecodeSequencePair(Format, History.At(C, Frame), History.At(C, Frame + 1), Channel, Low))
        return false;
    Carrier = TCarrier{};
    Carrier.From = Channel;
    Delay = std::int64_t((std::uint32_t(Frame) - Low) & SequencePeriodMask(Format));
    return true;
}

} // namespace tandemo
