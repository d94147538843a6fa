// SPDX-License-Identifier: MIT

#pragma once

// The program without its window: --list, --check, --help and --version.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tandemo {

// Exit codes; a signal that asked the program to end gives 128 + its number.
constexpr int ExitPassed = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

struct TFaceResult {
    int ExitCode = ExitPassed;
    // A call into the audio library did not return and still holds it, or
    // a stream died or its server went away: the process must end at once,
    // without waiting for that call or cleaning up after the library.
    bool EndAtOnce = false;
    // The devices asked for were not found (not merely ambiguous): the
    // libraries' messages may tell why.
    bool NoDevice = false;
    // The host API the check ran on, for the libraries' messages that
    // concern it; empty for none.
    std::string HostApi;
};

// Runs the command the arguments (without the program name) ask for.
// Results go to Out, complaints and failures of the library to Err. A
// report Out cannot take fails the command, with the reason on Err; with
// --json, Out gets a JSON document whatever the end, an error one when
// there is no report.
TFaceResult RunCommandLine(const std::vector<std::string>& Arguments, std::ostream& Out,
                           std::ostream& Err);

// The JSON document of a command that has no report to give:
// {"error": {"code": Code, "text": Text}}.
void WriteErrorJson(std::string_view Code, std::string_view Text, std::ostream& Out);

// True when the arguments ask for JSON, read or not.
[[nodiscard]] bool AsksForJson(const std::vector<std::string>& Arguments);

} // namespace tandemo
