// SPDX-License-Identifier: MIT

#pragma once

// The command-line face's arguments: which face the arguments ask for, what
// to do, and the choices of a check.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "run/StreamChoice.h"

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
    // With a loopback: an SVG file to draw the loop over each run in; with
    // a sweep, its latency and glitches over the buffer sizes.
    std::optional<std::string> Plot;
    // The streams' set-up; a sweep's rates and buffer sizes are the lists
    // below, a check's the choice's own.
    TStreamChoice Stream;
    // The rates and buffer sizes given (several only for a sweep); empty
    // where none was given. A rate of nothing is the devices' default rate.
    std::vector<std::optional<double>> Rates;
    std::vector<std::int32_t> Frames;
    // --layout was given.
    bool LayoutsGiven = false;
    // Runs each buffer size and rate in turn and finds the lowest buffer
    // that ran clean.
    bool Sweep = false;
    // No progress line on standard error.
    bool Quiet = false;
    // With --list: which rates, channel counts and formats each device
    // takes.
    bool Formats = false;
};

// The sample rates a check may ask for, in Hz.
constexpr double LeastSampleRate = 1000.0;
constexpr double MostSampleRate = 768000.0;
// Frames per buffer a check may ask for.
constexpr std::int32_t MostFramesPerBuffer = 32768;
// Channels a side may ask for.
constexpr std::int32_t MostChannels = 256;
// The longest suggested latency, in seconds.
constexpr double MostLatencySeconds = 10.0;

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
