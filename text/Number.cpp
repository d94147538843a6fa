// SPDX-License-Identifier: MIT

#include "text/Number.h"

#include <charconv>
#include <cmath>

namespace tandemo {

namespace {

// to_chars is the one formatter of the standard library that ignores the
// locale; the rest of these are its two forms.
std::string Formatted(double Value, std::chars_format Form, int Precision)
{
    if (std::isnan(Value))
        return "nan";
    if (std::isinf(Value))
        return Value < 0 ? "-inf" : "inf";
    // A double in fixed form has at most 309 digits before the point.
    char Text[400];
    const auto Result = std::to_chars(Text, Text + sizeof Text, Value, Form, Precision);
    return std::string(Text, Result.ptr);
}

} // namespace

std::string Fixed(double Value, int Decimals)
{
    return Formatted(Value, std::chars_format::fixed, Decimals < 0 ? 0 : Decimals);
}

std::string Short(double Value)
{
    return Formatted(Value, std::chars_format::general, 6);
}

std::string Hex(std::uint32_t Bits)
{
    char Digits[8];
    const auto Result = std::to_chars(Digits, Digits + sizeof Digits, Bits, 16);
    const std::string Written(Digits, Result.ptr);
    return "0x" + std::string(8 - Written.size(), '0') + Written;
}

std::string Counted(std::int64_t Count, std::string_view One, std::string_view Many)
{
    return std::to_string(Count) + ' ' + std::string(Count == 1 ? One : Many);
}

std::string Frames(std::int64_t Count)
{
    return Counted(Count, "frame", "frames");
}

std::string Joined(const std::vector<std::string>& Parts, std::string_view Separator)
{
    std::string Text;
    for (const std::string& Part : Parts) {
        if (&Part != &Parts.front())
            Text += Separator;
        Text += Part;
    }
    return Text;
}

} // namespace tandemo
