// SPDX-License-Identifier: MIT

#pragma once

// The program without its window: --list, --check, --help and --version.

#include <ostream>
#include <string>
#include <vector>

namespace tandemo {

// Exit codes.
constexpr int ExitPassed = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

struct TFaceResult {
    int ExitCode = ExitPassed;
    // A call into the audio library did not return and still holds it: the
    // process must end at once, without waiting for that call or cleaning
    // up after the library.
    bool EndAtOnce = false;
};

// Runs the command the arguments (without the program name) ask for.
// Results go to Out, complaints and failures of the library to Err.
TFaceResult RunCommandLine(const std::vector<std::string>& Arguments, std::ostream& Out,
                           std::ostream& Err);

} // namespace tandemo
