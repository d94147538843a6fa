// SPDX-License-Identifier: MIT

// Starts one start-up probe and prints, on one line, the moment just before
// it was started followed by the probe's own report:
//     launched_ns=<CLOCK_MONOTONIC in ns> shown_ns=... peak_rss_kb=... ...
//
//     startup_launch TIMEOUT_MS PROGRAM [ARGUMENT...]
//
// A small launcher of its own, so that nothing of a large launcher (such as
// the Python that runs the benchmarks) is charged to the probe. The probe's
// standard error passes through. A probe that has not reported and ended
// within TIMEOUT_MS is killed; the exit status is then 1, as it is when the
// probe fails or prints no report.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

extern char** environ;

namespace {

long long MonotonicNs()
{
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    return static_cast<long long>(Now.tv_sec) * 1000000000LL + Now.tv_nsec;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_launch TIMEOUT_MS PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const long long Deadline = MonotonicNs() + std::atoll(argv[1]) * 1000000LL;

    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0)
        return 1;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);

    pid_t Child = 0;
    const long long Launched = MonotonicNs();
    const int Spawned = posix_spawn(&Child, argv[2], &Actions, nullptr, argv + 2, environ);
    posix_spawn_file_actions_destroy(&Actions);
    close(Pipe[1]);
    if (Spawned != 0) {
        std::fprintf(stderr, "startup_launch: cannot start %s: %s\n", argv[2],
                     std::strerror(Spawned));
        return 1;
    }

    // Read the probe's output until it closes it by ending, or time runs out.
    std::string Output;
    bool TimedOut = false;
    for (;;) {
        const long long Left = Deadline - MonotonicNs();
        if (Left <= 0) {
            TimedOut = true;
            break;
        }
        pollfd Wait{Pipe[0], POLLIN, 0};
        if (poll(&Wait, 1, int(Left / 1000000 + 1)) <= 0)
            continue;
        char Chunk[512];
        const ssize_t Got = read(Pipe[0], Chunk, sizeof Chunk);
        if (Got <= 0)
            break;
        Output.append(Chunk, std::size_t(Got));
    }
    close(Pipe[0]);

    int Status = 0;
    while (!TimedOut && waitpid(Child, &Status, WNOHANG) == 0) {
        if (MonotonicNs() >= Deadline)
            TimedOut = true;
        else
            usleep(1000);
    }
    if (TimedOut) {
        kill(Child, SIGKILL);
        waitpid(Child, &Status, 0);
        std::fprintf(stderr, "startup_launch: %s did not end within %s ms; killed\n", argv[2],
                     argv[1]);
        return 1;
    }

    const std::size_t Report = Output.find("shown_ns=");
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0 || Report == std::string::npos) {
        std::fprintf(stderr, "startup_launch: %s failed (status %d) or did not report\n", argv[2],
                     Status);
        return 1;
    }
    const std::size_t End = Output.find('\n', Report);
    std::printf("launched_ns=%lld %s\n", Launched, Output.substr(Report, End - Report).c_str());
    return 0;
}
