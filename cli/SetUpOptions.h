// SPDX-License-Identifier: MIT

#pragma once

// The options that choose a stream's set-up (--rate, --frames,
// --channels, --format, --latency and --layout): each read into the
// command, or refused with the words that say why.

#include <optional>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"

namespace tandemo {

// A finite number, the whole of Text; nothing for anything else.
[[nodiscard]] std::optional<double> SecondsOf(const std::string& Text);

[[nodiscard]] bool IsSetUpOption(std::string_view Name);

// Reads the set-up option Name with its Value into Command; the problem,
// if any.
[[nodiscard]] std::optional<std::string> ApplySetUp(TCommand& Command, const std::string& Name,
                                                    const std::string& Value);

} // namespace tandemo
