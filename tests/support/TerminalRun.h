// SPDX-License-Identifier: MIT

#pragma once

// The program run with some of its standard streams on a terminal, as a
// user at a prompt starts it, and the others on pipes, as a script reads
// them: for what a program writes only when it sees a terminal (a progress
// line redrawn with carriage returns and erase-line sequences).
//
// The terminal is a new pseudo-terminal whose output is not post-processed:
// what the test reads from it is every byte the child wrote, raw, "\n" not
// turned into "\r\n". It has a window size (for a program that asks for its
// width) but is not the child's controlling terminal: the child has no
// /dev/tty and gets no job-control signals; a test sends signals itself. A
// stream not on the terminal goes to a pipe (standard input: /dev/null).
//
//   const TTerminalRun Run = RunOnTerminal(
//       {TANDEMO_PROGRAM, "--check", "--seconds", "2"}, 60.0, {.Error = true});
//   // Run.Status: the exit status; Run.Terminal: what went to standard
//   // error, with every "\r" and "\x1b[K"; Run.Out: standard output.
//
// The environment is this process's; a test that sets variables for the
// child alone runs it through env(1).

#include <string>
#include <vector>

// Which of the child's standard streams are the terminal.
struct TTerminalStreams {
    bool Input = false;
    bool Output = false;
    bool Error = true;
    // The window size the terminal reports.
    int Columns = 80;
    int Rows = 24;
};

struct TTerminalRun {
    // The exit status (128 + the signal when one ended it); -1 when the
    // child did not end within the bound and its process group was killed.
    int Status = -1;
    // Every byte the child wrote to the terminal, in order.
    std::string Terminal;
    // What it wrote to standard output and error where they are pipes.
    std::string Out;
    std::string Err;
    double Seconds = 0.0;
    // Why the child could not be started (no terminal, no pipe, no fork);
    // empty when it ran.
    std::string Failure;
};

// Runs Command (the program is looked up in PATH) in a process group of its
// own with the streams of On on one pseudo-terminal, and collects what it
// writes to each until it has ended and every stream is closed, or until
// BoundSeconds have passed: then the whole group is killed and what came so
// far is returned.
[[nodiscard]] TTerminalRun RunOnTerminal(const std::vector<std::string>& Command,
                                         double BoundSeconds, const TTerminalStreams& On = {});
