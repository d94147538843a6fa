// SPDX-License-Identifier: MIT

#pragma once

#include <optional>
#include <string>
#include <string_view>

// A device list entry: the PortAudio device index in decimal, " = ", and the
// device name in UTF-8.
std::string DeviceEntryText(int DeviceIndex, const char* Name);

// The device index at the start of an entry: all the text before the first
// " = ", read whole as a signed decimal number. Nothing when that text is not
// a number that fits a device index.
std::optional<int> DeviceIndexOfEntry(std::string_view Entry);

// A device name as UTF-8. A name that is valid UTF-8 passes unchanged: so
// do names on Linux, and on Windows those of WASAPI and WDM-KS. Any other
// byte string is converted from the ANSI code page: on Windows the system's
// (MME and DirectSound names), elsewhere Windows-1252, the most common one,
// so that no name is ever shown as broken or dropped.
std::string DeviceNameToUtf8(const char* Name);
