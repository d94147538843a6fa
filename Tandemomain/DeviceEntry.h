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
