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

// A device name as UTF-8. On Windows the library hands names over in the
// system's ANSI code page, converted through UTF-16. Elsewhere names normally
// arrive as UTF-8 already: a valid UTF-8 name passes unchanged, and any other
// byte string is taken as Windows-1252 (the most common ANSI code page), so
// that no name is ever shown as broken or dropped.
std::string DeviceNameToUtf8(const char* Name);
