// SPDX-License-Identifier: MIT

#include "text/DeviceName.h"

#include <cstdint>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tandemo {

namespace {

// Converts a device name of uncertain encoding to UTF-8. The bytes are first tested against the
// rules of UTF-8, and a name that passes is returned unchanged. One that fails is converted, on
// Windows by way of UTF-16 from the system's code page, elsewhere through a Windows-1252 table.
// The test must come first, since the table would turn each byte of a multi-byte letter into a
// character of its own.
bool IsValidUtf8(std::string_view Text)
{
    std::size_t I = 0;
    while (I < Text.size()) {
        const auto Lead = static_cast<unsigned char>(Text[I]);
        std::size_t Length;
        std::uint32_t Min;
        std::uint32_t Code;
        if (Lead < 0x80) {
            ++I;
            continue;
        } else if ((Lead & 0xE0) == 0xC0) {
            Length = 2, Min = 0x80, Code = Lead & 0x1F;
        } else if ((Lead & 0xF0) == 0xE0) {
            Length = 3, Min = 0x800, Code = Lead & 0x0F;
        } else if ((Lead & 0xF8) == 0xF0) {
            Length = 4, Min = 0x10000, Code = Lead & 0x07;
        } else {
            return false;
        }
        // Checked before the following bytes are read, so a name cut off in mid-character fails
        // instead of being read past its end.
        if (I + Length > Text.size())
            return false;
        for (std::size_t K = 1; K < Length; ++K) {
            const auto Next = static_cast<unsigned char>(Text[I + K]);
            if ((Next & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
            Code = (Code << 6) | (Next & 0x3F);
        }
        // The bit patterns alone would let through overlong forms and surrogates: C0 80 decodes to
        // 0, below its Min of 0x80, and ED A0 80 to 0xD800.
        if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
            return false;
        I += Length;
    }
    return true;
}

#ifndef _WIN32
// Three bytes are enough here, as the largest code passed in is 0x2122 from Cp1252High.
void AppendUtf8(std::string& To, std::uint32_t Code)
{
    if (Code < 0x80) {
        To += char(Code);
    } else if (Code < 0x800) {
        To += char(0xC0 | (Code >> 6));
        To += char(0x80 | (Code & 0x3F));
    } else {
        To += char(0xE0 | (Code >> 12));
        To += char(0x80 | ((Code >> 6) & 0x3F));
        To += char(0x80 | (Code & 0x3F));
    }
}

// Windows-1252 bytes 0x80 to 0x9F; the five the code page leaves undefined
// map to the C1 control of the same number, as Windows itself does.
constexpr std::uint16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Windows1252ToUtf8(std::string_view Text)
{
    std::string Result;
    Result.reserve(Text.size() * 2);
    for (const char Byte : Text) {
        const auto Code = static_cast<unsigned char>(Byte);
        // Outside 0x80 to 0x9F a Windows-1252 byte equals its Unicode code point, so 0xE9 needs no
        // table.
        AppendUtf8(Result, Code >= 0x80 && Code < 0xA0 ? Cp1252High[Code - 0x80] : Code);
    }
    return Result;
}
#endif

#ifdef _WIN32
std::string AnsiToUtf8(const char* Name)
{
    // A length of -1 makes the count include the terminating zero; this first call only measures.
    const int Wide = MultiByteToWideChar(CP_ACP, 0, Name, -1, nullptr, 0);
    if (Wide <= 0)
        return {};
    std::wstring Utf16(std::size_t(Wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, Name, -1, Utf16.data(), Wide);
    const int Bytes =
        WideCharToMultiByte(CP_UTF8, 0, Utf16.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (Bytes <= 0)
        return {};
    std::string Utf8(std::size_t(Bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Utf16.c_str(), -1, Utf8.data(), Bytes, nullptr, nullptr);
    // Drops the terminating zero that Bytes counts, which would otherwise stay in the string as a
    // character.
    Utf8.resize(std::size_t(Bytes) - 1);
    return Utf8;
}
#endif

} // namespace

std::string DeviceNameToUtf8(const char* Name)
{
    if (Name == nullptr)
        return {};
    // MME and DirectSound hand names over in the ANSI code page, WASAPI and
    // WDM-KS in UTF-8: a name that is valid UTF-8 is kept as it is.
    const std::string_view Text(Name);
    if (IsValidUtf8(Text))
        return std::string(Text);
#ifdef _WIN32
    return AnsiToUtf8(Name);
#else
    return Windows1252ToUtf8(Text);
#endif
}

} // namespace tandemo
