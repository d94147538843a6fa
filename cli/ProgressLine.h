// SPDX-License-Identifier: MIT

#pragma once

// The progress line: one status line on standard error, when that is a
// terminal, redrawn in place (a carriage return and erase-line before each
// drawing) while a check or a sweep runs. It is taken away before anything
// else is written to the terminal, and never drawn on a pipe or a file,
// where a script would read it as text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "run/LiveStream.h"

namespace tandemo {

// What the line shows of the stream that runs, and where the run stands.
struct TProgress {
    // "configuration 2 (in)" for a check, "128 frames at 44100 Hz" for a
    // sweep's step: what runs now.
    std::string What;
    // The step or configuration that runs, from 1, and how many run in all.
    std::size_t Number = 1;
    std::size_t Count = 1;
    // "step" or "configuration".
    const char* Noun = "step";
    double Seconds = 0.0;
    TLiveFigures Live;
};

// "step 3 of 12, 128 frames at 44100 Hz: 0.8 s of 2, 20 s left, 310
// callbacks, 0 glitches": the seconds this one has run, and the time left,
// which counts the steps after it at their full seconds. With a loop
// measured, its figures come right after the colon: "nothing back yet"
// until the signal has returned, then "delay 768 fr 17.4 ms, 0 lost" (and
// ", 5 inserted" once frames were inserted).
[[nodiscard]] std::string ProgressText(const TProgress& Progress);

class TProgressLine {
public:
    // Draws on Terminal, Columns wide, when Shown; otherwise every call does
    // nothing.
    TProgressLine(std::ostream& Terminal, bool Shown, int Columns = 80);
    // Takes the line away.
    ~TProgressLine();
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    // Draws Line in place of the one shown, cut to the terminal's width so
    // that it never wraps onto a second line.
    void Show(const std::string& Line);
    // Takes the line away, before other text is written to the terminal;
    // the next Show draws it again.
    void Erase();

private:
    std::ostream& Out;
    bool Enabled;
    std::size_t Width;
    bool Drawn = false;
};

// The terminal the progress line may be drawn on: standard error as the
// program started with it, when that is a terminal (on Windows a console
// that takes the erase-line sequence). Its width in columns, or nothing
// for no such terminal.
[[nodiscard]] std::optional<int> ProgressTerminalColumns();

} // namespace tandemo
