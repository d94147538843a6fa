// SPDX-License-Identifier: MIT

#pragma once

// The command-line face's arguments: which face the arguments ask for, what
// to do, and the choices of a check.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tandemo {

enum class TCommandKind { List, Check, Help, Version };

struct TCommand {
    TCommandKind Kind = TCommandKind::Help;
    bool Json = false;
    // The audio libraries' own messages on standard error, as they come,
    // instead of kept back.
    bool Verbose = false;
    // A host API index or name, and a device index or name for each side;
    // empty where the defaults serve.
    std::optional<std::string> HostApi;
    std::optional<std::string> Input;
    std::optional<std::string> Output;
    double Seconds = 2.0;
    bool Loopback = false;
    bool Exact = false;
    // With a loopback: an SVG file to draw the loop over each run in.
    std::optional<std::string> Plot;
};

// Seconds a configuration may run: long enough for any real check, short
// enough that a typing slip does not tie up a device for a day.
constexpr double MaxSeconds = 3600.0;

enum class TFace { Window, CommandLine };

// The window when there are no arguments or only Qt's own options (with
// their values) and --verbose; the command-line face for anything else,
// which answers our options and explains what it cannot read, so that a
// slip never opens the window by surprise.
TFace FaceFor(const std::vector<std::string>& Arguments);

// True when the arguments of the window face ask for the audio libraries'
// own messages.
bool WindowVerbose(const std::vector<std::string>& Arguments);

// The command the arguments (without the program name) ask for, or a
// message that says in one line what is wrong with them, with a close match
// when there is one.
std::variant<TCommand, std::string> ParseCommandLine(const std::vector<std::string>& Arguments);

// The help that --help prints; the manual page is made from it.
std::string HelpText();

// The usage lines at the top of the help, which follow a complaint about
// the arguments.
std::string UsageText();

} // namespace tandemo
