// SPDX-License-Identifier: MIT

#include "library/Interruption.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace tandemo {

namespace {

std::atomic<int> Caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

#ifndef _WIN32
// The self-pipe: the handler writes one byte, an event loop reads it.
int Pipe[2] = {-1, -1};
#endif

// Only async-signal-safe calls: an atomic exchange, write() and _Exit().
extern "C" void OnInterruption(int Signal)
{
    int None = 0;
    if (!Caught.compare_exchange_strong(None, Signal))
        std::_Exit(InterruptedExitCode(Signal));
#ifndef _WIN32
    if (Pipe[1] >= 0) {
        const char Byte = 1;
        (void)!write(Pipe[1], &Byte, 1);
    }
#else
    // Windows resets the handler to the default before calling it.
    std::signal(Signal, OnInterruption);
#endif
}

} // namespace

void CatchInterruptions()
{
#ifndef _WIN32
    if (Pipe[0] < 0 && pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        Pipe[0] = Pipe[1] = -1;
    struct sigaction Action{};
    Action.sa_handler = OnInterruption;
    sigemptyset(&Action.sa_mask);
    // Library calls interrupted by the signal go on instead of failing.
    Action.sa_flags = SA_RESTART;
    // A signal the caller had ignored stays ignored, as nohup and a shell's
    // background jobs expect.
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction Before{};
        if (sigaction(Signal, nullptr, &Before) == 0 && Before.sa_handler == SIG_IGN)
            continue;
        sigaction(Signal, &Action, nullptr);
    }
#else
    std::signal(SIGINT, OnInterruption);
    std::signal(SIGTERM, OnInterruption);
#endif
}

void KeepInterruptionsAway()
{
#ifndef _WIN32
    sigset_t Signals;
    sigemptyset(&Signals);
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&Signals, Signal);
    pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
#endif
}

int InterruptingSignal()
{
    return Caught.load();
}

int InterruptedExitCode(int Signal)
{
    return 128 + Signal;
}

int InterruptionDescriptor()
{
#ifndef _WIN32
    return Pipe[0];
#else
    return -1;
#endif
}

} // namespace tandemo
