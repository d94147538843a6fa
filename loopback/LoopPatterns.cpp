// SPDX-License-Identifier: MIT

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

} // namespace

int PatternScore(const TCarrier& Carrier, std::uint32_t Bits, std::int64_t Sent)
{
    if (Sent < 0 || Bits == 0u)
        return -1;
    const std::uint32_t Played = SequenceSample(Carrier.From, std::uint32_t(Sent));
    if (Bits == Played)
        return 1;
    // The specials (every eighth frame) have no value a gain maps by rule.
    if ((Carrier.Flip != 0u || Carrier.Shift != 0) && Sent % 8 != 7 &&
        Bits == Changed(Carrier, Played))
        return 1;
    return -1;
}

bool SpelledCarrier(std::uint32_t Bits, std::int64_t Frame, TCarrier& Carrier, std::int64_t& Delay)
{
    const int Exponent = int((Bits >> ExponentShift) & ExponentMask);
    if (Exponent < 1 || Exponent > 254)
        return false;
    const std::uint32_t Mantissa = Bits & MantissaMask;
    const std::uint32_t Low = Mantissa & SequenceFrameMask;
    if (Low % 8 == 7)
        return false; // that frame carries a special, never an ordinary sample
    Carrier = TCarrier{};
    Carrier.From = int(Mantissa >> 22);
    Carrier.Flip = Bits & SignBit;
    Carrier.Shift = Exponent - PlayedExponent;
    Delay = std::int64_t((std::uint32_t(Frame) - Low) & SequenceFrameMask);
    return true;
}

} // namespace tandemo
