// SPDX-License-Identifier: MIT

#include "support/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

// Starts children as group leaders and ends them together with their group. The pid is the shared
// state: ReapGroup takes it by reference and sets it to -1 once the child is collected, which
// tells StopGroup and RunBounded that nothing is left to signal. HasEnded only looks, so the exit
// status stays there for ReapGroup.
extern char** environ;

pid_t SpawnInOwnGroup(const std::vector<std::string>& Arguments, const std::string& Output,
                      const std::vector<std::pair<int, int>>& Descriptors)
{
    // Everything the child needs is made before the fork: between fork and
    // exec a multi-threaded process may only make async-signal-safe calls.
    std::string Program = Arguments.at(0);
    // A name with a slash is used as it stands; otherwise the first PATH folder with an executable
    // of that name wins.
    if (Program.find('/') == std::string::npos) {
        const char* Path = std::getenv("PATH");
        std::istringstream Folders(Path != nullptr ? Path : "/usr/bin:/bin");
        for (std::string Folder; std::getline(Folders, Folder, ':');)
            if (access((Folder + "/" + Program).c_str(), X_OK) == 0) {
                Program = Folder + "/" + Program;
                break;
            }
    }
    // Argv points into these copies, so they must stay unchanged until the exec. The first word
    // remains as the caller wrote it, even when Program now holds a full path.
    std::vector<std::string> Words = Arguments;
    std::vector<char*> Argv;
    for (std::string& Word : Words)
        Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    const int Null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int Log =
        Output.empty() ? -1 : open(Output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t Parent = getpid();

    const pid_t Child = fork();
    if (Child == 0) {
        setpgid(0, 0);
        // Goes when the test's process goes, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl took effect, the death signal would never come; a
        // changed parent id shows that.
        if (getppid() != Parent)
            _exit(127);
        dup2(Null, 0);
        if (Log >= 0) {
            dup2(Log, 1);
            dup2(Log, 2);
        }
        // Applied after the log, so a pair aimed at 1 or 2 overrides it. dup2 clears close-on-exec
        // on the copy but does nothing for equal numbers, so there the flag is cleared by hand.
        for (const auto& [From, To] : Descriptors) {
            if (From == To)
                fcntl(To, F_SETFD, 0);
            else
                dup2(From, To);
        }
        execve(Program.c_str(), Argv.data(), environ);
        _exit(127);
    }
    // Both sides set the group, so it exists before the child's exec and before the caller can
    // signal it, whichever runs first.
    if (Child > 0)
        setpgid(Child, Child);
    close(Null);
    if (Log >= 0)
        close(Log);
    return Child;
}

bool HasEnded(pid_t Pid)
{
    siginfo_t Info{};
    // WNOWAIT leaves the child to be reaped later. With nothing ended si_pid stays 0; a failed
    // call counts as ended, so that waiting loops stop.
    const int Looked = waitid(P_PID, id_t(Pid), &Info, WEXITED | WNOHANG | WNOWAIT);
    return Looked < 0 || Info.si_pid == Pid;
}

int ReapGroup(pid_t& Pid, int TimeoutMs)
{
    const double Deadline = MonotonicSeconds() + TimeoutMs / 1000.0;
    while (Pid > 0) {
        // Looks without reaping first: while the leader is not reaped its
        // process group id cannot go to anyone else, so whatever it started
        // can be killed with it safely.
        if (HasEnded(Pid)) {
            kill(-Pid, SIGKILL);
            int Status = 0;
            const bool Reaped = waitpid(Pid, &Status, 0) == Pid;
            Pid = -1;
            if (!Reaped)
                return 255;
            // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
            return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
        }
        // Tested after the look, so a limit of 0 still reaps a child that has already ended.
        if (MonotonicSeconds() > Deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

int StopGroup(pid_t& Pid, int GraceMs)
{
    if (Pid <= 0)
        return -1;
    kill(-Pid, SIGTERM);
    const int Status = ReapGroup(Pid, GraceMs);
    // The pid tells whether the leader was reaped within the grace time; if it is still positive,
    // SIGKILL follows.
    if (Pid <= 0)
        return Status;
    kill(-Pid, SIGKILL);
    return ReapGroup(Pid, 10000);
}

int RunBounded(const std::vector<std::string>& Arguments, const std::string& Output, int TimeoutMs,
               const std::vector<std::pair<int, int>>& Descriptors)
{
    pid_t Child = SpawnInOwnGroup(Arguments, Output, Descriptors);
    if (Child < 0)
        return -1;
    const int Status = ReapGroup(Child, TimeoutMs);
    if (Child > 0) {
        kill(-Child, SIGKILL);
        ReapGroup(Child, 10000);
        return -1;
    }
    return Status;
}

double MonotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
