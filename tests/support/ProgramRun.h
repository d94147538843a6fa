// SPDX-License-Identifier: MIT

#pragma once

// The program itself run from the command line, as a script would: its
// exit status, what it wrote to each of its two outputs, and how long it
// took.

#include <functional>

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct TProgramRun {
    // The exit status; -1 when the program was killed for taking too long.
    int Status = -1;
    std::string Out;
    std::string Err;
    double Seconds = 0.0;
    // Out split at line ends, without the empty piece after the last one.
    std::vector<std::string> OutLines() const;
};

// Runs Program with Arguments, its outputs going to a scratch folder, with
// the environment variables of Unset removed and those of Set (name, value)
// set, for at most TimeoutMs. Meanwhile, when given, WhileRunning is called
// every few milliseconds until the program ends.
TProgramRun RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                       int TimeoutMs, const std::vector<std::string>& Unset = {},
                       const std::vector<std::pair<std::string, std::string>>& Set = {},
                       const std::function<void()>& WhileRunning = {});

// Runs Command (the program, or a shell that execs it) with its standard
// output and error going into pipes, as a script that reads them sees it:
// the exit status (128 + the signal when one ended it; -1 when it did not
// end within BoundSeconds and was killed), both outputs as far as it wrote
// them, and how long it took. Meanwhile, when given, is called every few
// milliseconds with the child's id, the seconds since its start and its
// standard output so far.
TProgramRun RunPiped(const std::vector<std::string>& Command, double BoundSeconds,
                     const std::function<void(pid_t, double, const std::string&)>& Meanwhile);
