// SPDX-License-Identifier: MIT

#include "jack/ProgramProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <QFile>
#include <QString>

#include "support/Process.h"

// Runs one test of this same executable as a child process and talks to it in lines of text over
// two pipes, one for commands and one for events. The constructor starts the child in its own
// process group, Send writes a command, and Next collects the child's answers through Buffer,
// which keeps unfinished text between calls. Kill and Wait act on the whole group, and the
// destructor kills it before closing the pipes.
const char* const LogVariable = "TANDEMO_PROGRAM_LOG";
const char* const HeldSuffix = ".held";
const char* const ProgramTestName = "EndToEnd.DISABLED_ProgramUnderServerFaults";

TProgramProcess::TProgramProcess(const std::string& LogFile)
{
    int Commands[2];
    int Events[2];
    if (pipe2(Commands, O_CLOEXEC) != 0 || pipe2(Events, O_CLOEXEC) != 0)
        return;
    // The child inherits the environment as it is when spawned, so the variable is set just before
    // and removed right after.
    setenv(LogVariable, LogFile.c_str(), 1);
    Pid = SpawnInOwnGroup({"/proc/self/exe", std::string("--gtest_filter=") + ProgramTestName,
                           "--gtest_also_run_disabled_tests"},
                          "", {{Commands[0], CommandDescriptor}, {Events[1], ReportDescriptor}});
    unsetenv(LogVariable);
    // The parent gives up the child's ends. If it kept the event pipe's write end, the read in
    // Next would not report end of file once the child is gone.
    close(Commands[0]);
    close(Events[1]);
    CommandFd = Commands[1];
    EventFd = Events[0];
}
TProgramProcess::~TProgramProcess()
{
    Kill();
    close(CommandFd);
    close(EventFd);
}
void TProgramProcess::Send(const std::string& Line)
{
    const std::string Text = Line + "\n";
    // A program that has gone reads nothing: Next tells.
    [[maybe_unused]] const ssize_t Written = write(CommandFd, Text.data(), Text.size());
}
std::optional<std::string> TProgramProcess::Next(double Seconds)
{
    const double Deadline = MonotonicSeconds() + Seconds;
    for (;;) {
        // Buffered lines are served before the deadline is looked at. After a chunk "ready\nsta",
        // this returns "ready" and keeps "sta" for a later call.
        const std::size_t End = Buffer.find('\n');
        if (End != std::string::npos) {
            const std::string Line = Buffer.substr(0, End);
            Buffer.erase(0, End + 1);
            return Line;
        }
        const double Left = Deadline - MonotonicSeconds();
        if (Left <= 0)
            return std::nullopt;
        pollfd Wait{EventFd, POLLIN, 0};
        // The added millisecond rounds up: with 0.4 ms left the wait is 1 ms, not a zero timeout
        // that would spin. A timeout or interruption goes back to the deadline check.
        if (poll(&Wait, 1, int(Left * 1000) + 1) <= 0)
            continue;
        char Chunk[256];
        const ssize_t Read = read(EventFd, Chunk, sizeof Chunk);
        if (Read <= 0)
            return std::nullopt; // the program has gone
        Buffer.append(Chunk, std::size_t(Read));
    }
}
bool TProgramProcess::Running()
{
    return Pid > 0 && !HasEnded(Pid);
}
int TProgramProcess::Wait(double Seconds)
{
    return ReapGroup(Pid, int(Seconds * 1000));
}
void TProgramProcess::Kill()
{
    // Negating 0 would signal the caller's own group, so only a real child's id gets through.
    if (Pid <= 0)
        return;
    // The negative id addresses the process group, so processes the child started in it end too.
    kill(-Pid, SIGKILL);
    ReapGroup(Pid, 10000);
}

QStringList ReadLog(const std::string& File)
{
    QFile In(QString::fromStdString(File));
    if (!In.open(QIODevice::ReadOnly))
        return {};
    // A file that ends in a newline yields a last empty entry: "a\nb\n" gives "a", "b" and "". A
    // file that can't be opened gives an empty list.
    return QString::fromUtf8(In.readAll()).split('\n');
}
