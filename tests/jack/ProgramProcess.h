// SPDX-License-Identifier: MIT

#pragma once

// The program's process for the server-fault tests, and the small protocol
// by which a test drives it.
//
// The program is this test binary once more, running only the test named by
// ProgramTestName, which opens the window on the test's server (both lists
// on its device) and then obeys commands. A server fault can leave the
// library unable to let go of its server, and a test must be able to give up
// on a call that does not return, so the program runs apart from the test's
// own process, in a process group of its own that dies with the test.
//
// Commands, one a line, go to the program's descriptor CommandDescriptor:
//   press       presses Test; every box is dismissed as it comes up
//   press hold  presses Test and keeps the first "go on ?" box up until
//               "release" comes
//   release     lets the held box go
//   close       clicks Close through the window system; the program then
//               ends as it does once its window has closed
// Reports, one a line, come from its descriptor ReportDescriptor:
//   ready       the window is open on the server
//   running     the held "go on ?" box is up: its stream runs
//   stopped     the held box's stream no longer runs: its callbacks have
//               stayed away for half a second
//   dismissing  the held box is about to be dismissed
//   ended       the press has returned
//   closed      the window has gone after "close" ("still open" if not)
// Before "ended" the program writes its log, one line a line, to the file
// named by the environment variable LogVariable; before "dismissing", to
// that name with HeldSuffix added (the press may have ended and written the
// first file again by the time the test reads it).

#include <sys/types.h>

#include <optional>
#include <string>

#include <QStringList>

constexpr int CommandDescriptor = 3;
constexpr int ReportDescriptor = 4;
extern const char* const LogVariable;
extern const char* const HeldSuffix;
extern const char* const ProgramTestName;

class TProgramProcess {
public:
    // Starts the program, its log going to LogFile.
    explicit TProgramProcess(const std::string& LogFile);
    ~TProgramProcess();
    TProgramProcess(const TProgramProcess&) = delete;
    TProgramProcess& operator=(const TProgramProcess&) = delete;

    bool Started() const { return Pid > 0; }
    pid_t ProcessId() const { return Pid; }
    void Send(const std::string& Line);
    // The next line the program reports, or nothing within Seconds.
    std::optional<std::string> Next(double Seconds);
    // Still running: neither exited nor killed by a signal.
    bool Running();
    // Waits for the program to end by itself; its exit status, or -1.
    int Wait(double Seconds);
    void Kill();

private:
    pid_t Pid = -1;
    int CommandFd = -1;
    int EventFd = -1;
    std::string Buffer;
};

// The program's log as it last wrote it.
QStringList ReadLog(const std::string& File);
