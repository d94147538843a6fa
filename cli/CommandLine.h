// SPDX-License-Identifier: MIT

#pragma once

// The command-line face's arguments: what to do, and the choices of a check.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tandemo {

enum class TCommandKind { List, Check, Help, Version };

struct TCommand {
    TCommandKind Kind = TCommandKind::Help;
    bool Json = false;
    // A host API index or name, and a device index or name for each side;
    // empty where the defaults serve.
    std::optional<std::string> HostApi;
    std::optional<std::string> Input;
    std::optional<std::string> Output;
    double Seconds = 2.0;
    bool Loopback = false;
    bool Exact = false;
};

// Seconds a configuration may run: long enough for any real check, short
// enough that a typing slip does not tie up a device for a day.
constexpr double MaxSeconds = 3600.0;

// True when the first argument is one of the command-line face's commands;
// otherwise the program starts its window and Qt reads the arguments.
bool IsCommandLine(int Argc, const char* const* Argv);

// The command the arguments (without the program name) ask for, or a
// message that says what is wrong with them.
std::variant<TCommand, std::string> ParseCommandLine(const std::vector<std::string>& Arguments);

// The short help that --help prints.
std::string HelpText();

} // namespace tandemo
