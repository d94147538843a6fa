// SPDX-License-Identifier: MIT

#include "support/TerminalRun.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "support/Process.h"

namespace {

// A new pseudo-terminal: its master end for this process, its other end for
// the child, both closed on exec. Output is left as the child writes it.
bool OpenTerminal(int& Master, int& Child, const TTerminalStreams& On, std::string& Failure)
{
    Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0) {
        Failure = std::string("no pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char Name[128];
    if (ptsname_r(Master, Name, sizeof Name) != 0 ||
        (Child = open(Name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
        Failure = std::string("cannot open the terminal's other end: ") + std::strerror(errno);
        return false;
    }
    termios Modes{};
    if (tcgetattr(Child, &Modes) == 0) {
        Modes.c_oflag &= ~tcflag_t(OPOST);
        tcsetattr(Child, TCSANOW, &Modes);
    }
    winsize Size{};
    Size.ws_row = (unsigned short)On.Rows;
    Size.ws_col = (unsigned short)On.Columns;
    ioctl(Master, TIOCSWINSZ, &Size);
    return true;
}

} // namespace

TTerminalRun RunOnTerminal(const std::vector<std::string>& Command, double BoundSeconds,
                           const TTerminalStreams& On)
{
    TTerminalRun Run;
    int Master = -1;
    int Terminal = -1;
    int Out[2] = {-1, -1};
    int Err[2] = {-1, -1};
    const auto CloseAll = [&] {
        for (int* End : {&Master, &Terminal, &Out[0], &Out[1], &Err[0], &Err[1]})
            if (*End >= 0) {
                close(*End);
                *End = -1;
            }
    };
    if (!OpenTerminal(Master, Terminal, On, Run.Failure) ||
        (!On.Output && pipe2(Out, O_CLOEXEC) != 0) || (!On.Error && pipe2(Err, O_CLOEXEC) != 0)) {
        if (Run.Failure.empty())
            Run.Failure = std::string("no pipe: ") + std::strerror(errno);
        CloseAll();
        return Run;
    }

    std::vector<std::pair<int, int>> Descriptors;
    if (On.Input)
        Descriptors.emplace_back(Terminal, 0);
    Descriptors.emplace_back(On.Output ? Terminal : Out[1], 1);
    Descriptors.emplace_back(On.Error ? Terminal : Err[1], 2);
    const double Start = MonotonicSeconds();
    pid_t Child = SpawnInOwnGroup(Command, "", Descriptors);
    // Only the child holds its ends now: when it and what it started are
    // gone, the reads below see the ends close.
    for (int* End : {&Terminal, &Out[1], &Err[1]})
        if (*End >= 0) {
            close(*End);
            *End = -1;
        }
    if (Child < 0) {
        Run.Failure = std::string("cannot start ") + Command.at(0);
        CloseAll();
        return Run;
    }

    pollfd Ends[3] = {{Master, POLLIN, 0}, {Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
    std::string* Into[3] = {&Run.Terminal, &Run.Out, &Run.Err};
    int Open = 0;
    for (const pollfd& End : Ends)
        Open += End.fd >= 0 ? 1 : 0;
    while ((Open > 0 || !HasEnded(Child)) && MonotonicSeconds() - Start < BoundSeconds) {
        // poll skips the ends already closed (a negative descriptor).
        if (poll(Ends, 3, 5) <= 0)
            continue;
        for (int Which = 0; Which < 3; ++Which) {
            if (Ends[Which].fd < 0 || (Ends[Which].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char Chunk[4096];
            const ssize_t Read = read(Ends[Which].fd, Chunk, sizeof Chunk);
            if (Read > 0) {
                Into[Which]->append(Chunk, std::size_t(Read));
            } else if (Read == 0 || (errno != EINTR && errno != EAGAIN)) {
                // A terminal whose other end is closed everywhere reads as
                // an error (EIO), once everything written before is read.
                Ends[Which].fd = -1;
                --Open;
            }
        }
    }
    const bool Ended = HasEnded(Child);
    Run.Status = StopGroup(Child, 0);
    if (!Ended)
        Run.Status = -1;
    Run.Seconds = MonotonicSeconds() - Start;
    CloseAll();
    return Run;
}
