// SPDX-License-Identifier: MIT

#pragma once

// Whether the window has a display to open on, asked before Qt is: Qt
// without one ends the program with an abort and advice to reinstall it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandemo {

// Reads one environment variable; empty when it is unset.
using TEnvironment = std::function<std::string(const char*)>;

// Why the window cannot open, in one line, when the platform Qt would use
// (its -platform option, else QT_QPA_PLATFORM, else X11 or Wayland) needs a
// display that nothing names; nothing when it can try.
std::optional<std::string> MissingDisplay(const std::vector<std::string>& Arguments,
                                          const TEnvironment& Environment);

} // namespace tandemo
