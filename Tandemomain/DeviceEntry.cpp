// SPDX-License-Identifier: MIT

#include "Tandemomain/DeviceEntry.h"

#include <charconv>

#include "text/DeviceName.h"

using namespace tandemo;

namespace {

// Writes device list entries and reads the index back from them; both directions share this
// separator, so they stay in step.
constexpr std::string_view Separator = " = ";

} // namespace

std::string DeviceEntryText(int DeviceIndex, const char* Name)
{
    return std::to_string(DeviceIndex) + std::string(Separator) + DeviceNameToUtf8(Name);
}

std::optional<int> DeviceIndexOfEntry(std::string_view Entry)
{
    // Without a separator find() gives npos, and the whole entry is taken as the number.
    const std::string_view Number = Entry.substr(0, Entry.find(Separator));
    int Value = 0;
    const char* End = Number.data() + Number.size();
    const auto [Stop, Error] = std::from_chars(Number.data(), End, Value);
    // Stop must reach the end, so "12x" is refused instead of read as 12.
    if (Number.empty() || Error != std::errc() || Stop != End)
        return std::nullopt;
    return Value;
}
