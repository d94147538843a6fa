// SPDX-License-Identifier: MIT

#pragma once

// Figures as every face prints them: the window's log, the command line's
// text and its JSON. A point separates the decimals and nothing groups the
// digits, whatever the locale the process runs in (Qt sets it from the
// environment, so a C library formatter would print "2,0" under a German
// one).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tandemo {

// Value with Decimals digits after the point, rounded as printf's "%.*f"
// rounds; "inf", "-inf" or "nan" for what is no number.
[[nodiscard]] std::string Fixed(double Value, int Decimals);

// Value in at most six significant digits, as printf's "%g" writes it
// (44100 as "44100", 0.5 as "0.5").
[[nodiscard]] std::string Short(double Value);

// Bits as eight hexadecimal digits after "0x", as printf's "0x%08x" writes
// them.
[[nodiscard]] std::string Hex(std::uint32_t Bits);

// Count with its noun, singular for one: "1 frame", "3 frames".
[[nodiscard]] std::string Counted(std::int64_t Count, std::string_view One, std::string_view Many);

// Count of audio frames: "1 frame", "3 frames".
[[nodiscard]] std::string Frames(std::int64_t Count);

// Parts with Separator between them; nothing for none.
[[nodiscard]] std::string Joined(const std::vector<std::string>& Parts, std::string_view Separator);

} // namespace tandemo
