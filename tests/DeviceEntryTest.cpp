// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include "Tandemomain/DeviceEntry.h"
#include "text/DeviceName.h"

using namespace tandemo;

namespace {

TEST(DeviceEntry, IsTheIndexAnEqualsSignAndTheName)
{
    EXPECT_EQ(DeviceEntryText(7, "N"), "7 = N");
    EXPECT_EQ(DeviceEntryText(123, "hw:0,0 USB Audio"), "123 = hw:0,0 USB Audio");
    EXPECT_EQ(DeviceEntryText(0, ""), "0 = ");
    EXPECT_EQ(DeviceEntryText(4, nullptr), "4 = ");
}

TEST(DeviceEntry, IndexIsReadBackFromTheTextBeforeTheFirstSeparator)
{
    EXPECT_EQ(DeviceIndexOfEntry("7 = N"), 7);
    EXPECT_EQ(DeviceIndexOfEntry("123 = a = b"), 123);
    EXPECT_EQ(DeviceIndexOfEntry("-2 = odd"), -2);
    EXPECT_EQ(DeviceIndexOfEntry("2147483647 = big"), 2147483647);
    for (const char* Bad : {"", " = x", "x = 1", "7x = y", "2147483648 = too big", " 7 = y"})
        EXPECT_FALSE(DeviceIndexOfEntry(Bad).has_value()) << Bad;
}

// Runs on Linux and, in the Windows build, under Wine with the ANSI code
// page 1252, where the system converts what is not UTF-8.
TEST(DeviceEntry, NamesBecomeUtf8)
{
    // Valid UTF-8 passes unchanged: ALSA's and JACK's names, and on Windows
    // those of WASAPI and WDM-KS, which would be garbled ("CafÃ©") if read
    // in the code page.
    EXPECT_EQ(DeviceNameToUtf8("Scarlett 2i2 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"),
              "Scarlett 2i2 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5");
    EXPECT_EQ(DeviceNameToUtf8("Lautsprecher (Caf\xC3\xA9 USB)"), "Lautsprecher (Caf\xC3\xA9 USB)");
    // Anything else is read in the ANSI code page Windows-1252, as MME and
    // DirectSound hand names over.
    EXPECT_EQ(DeviceNameToUtf8("Ger\xE4t"), "Ger\xC3\xA4t");
    EXPECT_EQ(DeviceNameToUtf8("\x80 \x9F \xFF"), "\xE2\x82\xAC \xC5\xB8 \xC3\xBF");
    EXPECT_EQ(DeviceNameToUtf8("\x81"), "\xC2\x81");
    // Truncated, overlong and surrogate sequences are not UTF-8.
    EXPECT_EQ(DeviceNameToUtf8("a\xC3"), "a\xC3\x83");
    EXPECT_EQ(DeviceNameToUtf8("\xC0\xAF"), "\xC3\x80\xC2\xAF");
    EXPECT_EQ(DeviceNameToUtf8("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");
    EXPECT_EQ(DeviceNameToUtf8(nullptr), "");
}

} // namespace
