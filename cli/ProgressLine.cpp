// SPDX-License-Identifier: MIT

#include "cli/ProgressLine.h"

#include <cmath>

#include "library/LibraryChatter.h"
#include "text/Number.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace tandemo {

namespace {

// The carriage return goes back to the line's start, the sequence erases
// to its end.
constexpr const char* EraseLine = "\r\x1b[K";

// "19 s", "2:05" from a minute on, "1:02:05" from an hour.
std::string TimeText(double Seconds)
{
    const auto Whole = std::int64_t(std::ceil(std::max(Seconds, 0.0)));
    if (Whole < 60)
        return std::to_string(Whole) + " s";
    const auto TwoDigits = [](std::int64_t Value) {
        return (Value < 10 ? "0" : "") + std::to_string(Value);
    };
    const std::string MinutesSeconds = TwoDigits(Whole / 60 % 60) + ":" + TwoDigits(Whole % 60);
    if (Whole < 3600)
        return std::to_string(Whole / 60) + ":" + TwoDigits(Whole % 60);
    return std::to_string(Whole / 3600) + ":" + MinutesSeconds;
}

// "delay 768 fr 16.0 ms, 0 lost": the loop so far, in frames, kept short,
// as the line is cut to the terminal's width; the frames inserted only
// once there are some.
std::string LoopText(const TLoopProgress& Loop, double SampleRate)
{
    if (!Loop.Found)
        return "nothing back yet";
    std::string Text = "delay " + std::to_string(Loop.DelayFrames) + " fr";
    if (SampleRate > 0.0)
        Text += " " + Fixed(double(Loop.DelayFrames) / SampleRate * 1000.0, 1) + " ms";
    Text += ", " + std::to_string(Loop.LostFrames) + " lost";
    if (Loop.InsertedFrames > 0)
        Text += ", " + std::to_string(Loop.InsertedFrames) + " inserted";
    return Text;
}

} // namespace

std::string ProgressText(const TProgress& Progress)
{
    const TLiveFigures& Live = Progress.Live;
    const double Left =
        double(Progress.Count - std::min(Progress.Number, Progress.Count)) * Progress.Seconds +
        std::max(Progress.Seconds - Live.HeldSeconds, 0.0);
    // The loop's figures come first, right after what runs: on a terminal
    // of 80 columns a sweep's step keeps them whole when the line is cut.
    const std::string Loop = Live.Loop ? LoopText(*Live.Loop, Live.SampleRate) + ", " : "";
    return std::string(Progress.Noun) + " " + std::to_string(Progress.Number) + " of " +
           std::to_string(Progress.Count) + ", " + Progress.What + ": " + Loop +
           Fixed(Live.HeldSeconds, 1) + " s of " + Short(Progress.Seconds) + ", " + TimeText(Left) +
           " left, " + Counted(std::int64_t(Live.Callbacks), "callback", "callbacks") + ", " +
           Counted(std::int64_t(Live.Glitches), "glitch", "glitches");
}

TProgressLine::TProgressLine(std::ostream& Terminal, bool Shown, int Columns)
    : Out(Terminal), Enabled(Shown), Width(std::size_t(std::max(Columns, 2)))
{
}

TProgressLine::~TProgressLine()
{
    Erase();
}

void TProgressLine::Show(const std::string& Line)
{
    if (!Enabled)
        return;
    // The last column is left free: a terminal that wraps on writing it
    // would move the cursor to the next line.
    Out << EraseLine << Line.substr(0, Width - 1);
    Out.flush();
    Drawn = true;
}

void TProgressLine::Erase()
{
    if (!Drawn)
        return;
    Out << EraseLine;
    Out.flush();
    Drawn = false;
}

std::optional<int> ProgressTerminalColumns()
{
#ifdef _WIN32
    const HANDLE Console = HANDLE(_get_osfhandle(_fileno(stderr)));
    DWORD Mode = 0;
    if (Console == INVALID_HANDLE_VALUE || !GetConsoleMode(Console, &Mode) ||
        !SetConsoleMode(Console, Mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return std::nullopt;
    CONSOLE_SCREEN_BUFFER_INFO Info;
    if (GetConsoleScreenBufferInfo(Console, &Info))
        return int(Info.srWindow.Right - Info.srWindow.Left + 1);
    return 80;
#else
    const int Terminal = RealStandardError();
    if (isatty(Terminal) != 1)
        return std::nullopt;
    winsize Size{};
    if (ioctl(Terminal, TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0)
        return int(Size.ws_col);
    return 80;
#endif
}

} // namespace tandemo
