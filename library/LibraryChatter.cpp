// SPDX-License-Identifier: MIT

#include "library/LibraryChatter.h"

#include "library/Interruption.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace tandemo {

namespace {

int RealError = 2;
std::atomic<bool> CallAborted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifndef _WIN32
int ReadEnd = -1;
thread_local bool Parkable = false;
TChatterStore Store;
std::mutex StoreLock;

// Moves what the pipe holds now into the store; the caller holds the lock.
void Drain()
{
    char Buffer[4096];
    for (;;) {
        const ssize_t Read = read(ReadEnd, Buffer, sizeof Buffer);
        if (Read > 0)
            Store.Append(Buffer, std::size_t(Read));
        else if (!(Read < 0 && errno == EINTR))
            return;
    }
}

// A crash is being shown, and the drain thread is between reading the pipe
// and adding what it read to the store. The two make sure that what the
// thread has taken from the pipe is in the store before the crash shows
// it: either the thread sees the crash and reads no more, or the crash sees
// the thread at work and waits for it.
std::atomic<bool> Crashing{false};
std::atomic<bool> Draining{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The drain thread: keeps the pipe empty, so that no writer waits on it.
void DrainForever()
{
    KeepInterruptionsAway();
    for (;;) {
        pollfd Ready{ReadEnd, POLLIN, 0};
        if (poll(&Ready, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        const std::lock_guard Lock(StoreLock);
        Draining = true;
        if (Crashing) {
            Draining = false;
            return;
        }
        Drain();
        Draining = false;
    }
}

// Waits, a little at a time and for a bounded while, until the drain thread
// has put what it read into the store. Safe in a signal handler.
void LetTheDrainFinish()
{
    Crashing = true;
    for (int Tries = 0; Draining && Tries < 200; ++Tries) {
        const timespec Pause{0, 1'000'000};
        nanosleep(&Pause, nullptr);
    }
}

// On a crash (an assertion in the library, a bad access) the held lines
// are often its only explanation: they go to the real standard error
// before the signal does what it would have done. Only calls that are safe
// in a signal handler: the store is read without its lock, at the risk of
// a line the drain thread was writing.
void ShowHeldAndDie(int Signal)
{
    if (Signal == SIGABRT && Parkable) {
        // An assertion inside a library call: the thread stays here, so
        // the call never returns and its caller's bound takes over, with a
        // report and an end at once, as for any call that hangs. What the
        // assertion said is held with the rest.
        CallAborted = true;
        for (;;)
            pause();
    }
    LetTheDrainFinish();
    const char Heading[] = "tandemo: the audio libraries said before the end:\n";
    (void)!write(RealError, Heading, sizeof Heading - 1);
    Store.WriteTo(RealError);
    // What the drain thread has not taken yet, the crash's own words
    // among it.
    char Buffer[4096];
    for (ssize_t Read; (Read = read(ReadEnd, Buffer, sizeof Buffer)) > 0;)
        (void)!write(RealError, Buffer, std::size_t(Read));
    dup2(RealError, 2);
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
}
#endif

} // namespace

bool HoldLibraryChatter()
{
#ifdef _WIN32
    return false;
#else
    if (ReadEnd >= 0)
        return true;
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0)
        return false;
    const int Real = fcntl(2, F_DUPFD_CLOEXEC, 3);
    // The reader never waits in read(): the thread waits in poll().
    if (Real < 0 || fcntl(Pipe[0], F_SETFL, O_NONBLOCK) != 0 || dup2(Pipe[1], 2) < 0) {
        for (const int Descriptor : {Pipe[0], Pipe[1], Real})
            if (Descriptor >= 0)
                close(Descriptor);
        return false;
    }
    close(Pipe[1]);
    ReadEnd = Pipe[0];
    RealError = Real;
    // Lives as long as the process; never joined.
    std::thread(DrainForever).detach();
    for (const int Signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(Signal, ShowHeldAndDie);
    return true;
#endif
}

void ParkOnAbort()
{
#ifndef _WIN32
    Parkable = true;
#endif
}

bool LibraryCallAborted()
{
    return CallAborted;
}

int RealStandardError()
{
    return RealError;
}

TKeptLines HeldChatter()
{
#ifndef _WIN32
    if (ReadEnd < 0)
        return {};
    std::fflush(stderr);
    const std::lock_guard Lock(StoreLock);
    Drain();
    return Store.Kept();
#else
    return {};
#endif
}

std::vector<std::string> TellingChatter(const std::string& HostApi, std::size_t Max)
{
    return TellingLines(LinesOfHost(HeldChatter().Lines, HostApi), Max);
}

} // namespace tandemo
