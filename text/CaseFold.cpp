// SPDX-License-Identifier: MIT

#include "text/CaseFold.h"

#include <cstdint>

namespace tandemo {

namespace {

// Latin Extended-A and the Cyrillic extensions pair each capital with the
// small letter after it, the capital on the even (or odd) code point.
bool PairedCapital(char32_t Code, char32_t First, char32_t Last, bool Even)
{
    return Code >= First && Code <= Last && ((Code % 2 == 0) == Even);
}

char32_t Folded(char32_t Code)
{
    if ((Code >= U'A' && Code <= U'Z') || (Code >= 0xC0 && Code <= 0xDE && Code != 0xD7))
        return Code + 0x20;
    if (Code == 0xB5) // micro sign
        return 0x3BC;
    if (Code == 0x130) // capital I with dot
        return U'i';
    if (Code == 0x178)
        return 0xFF;
    if (Code == 0x17F) // long s
        return U's';
    if (PairedCapital(Code, 0x100, 0x137, true) || PairedCapital(Code, 0x139, 0x148, false) ||
        PairedCapital(Code, 0x14A, 0x177, true) || PairedCapital(Code, 0x179, 0x17E, false))
        return Code + 1;
    // Greek: the capitals with accents, then the plain ones.
    if (Code == 0x386)
        return 0x3AC;
    if (Code >= 0x388 && Code <= 0x38A)
        return Code + 0x25;
    if (Code == 0x38C)
        return 0x3CC;
    if (Code == 0x38E || Code == 0x38F)
        return Code + 0x3F;
    if (Code >= 0x391 && Code <= 0x3AB && Code != 0x3A2)
        return Code + 0x20;
    if (Code == 0x3C2) // final sigma
        return 0x3C3;
    // Cyrillic.
    if (Code >= 0x400 && Code <= 0x40F)
        return Code + 0x50;
    if (Code >= 0x410 && Code <= 0x42F)
        return Code + 0x20;
    if (Code == 0x4C0)
        return 0x4CF;
    if (PairedCapital(Code, 0x460, 0x481, true) || PairedCapital(Code, 0x48A, 0x4BF, true) ||
        PairedCapital(Code, 0x4C1, 0x4CE, false) || PairedCapital(Code, 0x4D0, 0x52F, true))
        return Code + 1;
    return Code;
}

void Append(std::string& Text, char32_t Code)
{
    if (Code < 0x80) {
        Text += char(Code);
    } else if (Code < 0x800) {
        Text += char(0xC0 | (Code >> 6));
        Text += char(0x80 | (Code & 0x3F));
    } else {
        Text += char(0xE0 | (Code >> 12));
        Text += char(0x80 | ((Code >> 6) & 0x3F));
        Text += char(0x80 | (Code & 0x3F));
    }
}

} // namespace

std::string CaseFolded(std::string_view Utf8)
{
    std::string Text;
    Text.reserve(Utf8.size());
    for (std::size_t I = 0; I < Utf8.size();) {
        const auto Lead = static_cast<unsigned char>(Utf8[I]);
        // Letters to fold are one or two bytes long; the rest is copied.
        if (Lead < 0x80) {
            Append(Text, Folded(Lead));
            ++I;
            continue;
        }
        if ((Lead & 0xE0) == 0xC0 && I + 1 < Utf8.size() &&
            (static_cast<unsigned char>(Utf8[I + 1]) & 0xC0) == 0x80) {
            const char32_t Code =
                char32_t(Lead & 0x1F) << 6 | (static_cast<unsigned char>(Utf8[I + 1]) & 0x3F);
            if (Code >= 0x80) {
                Append(Text, Folded(Code));
                I += 2;
                continue;
            }
        }
        Text += Utf8[I++];
    }
    return Text;
}

} // namespace tandemo
