// SPDX-License-Identifier: MIT

#include "library/LibraryThread.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "library/Interruption.h"
#include "library/LibraryChatter.h"

namespace tandemo {

// The queue of one call and the thread's state, under one lock.
struct TLibraryThread::TShared {
    std::mutex Lock;
    std::condition_variable Changed;
    // The call waiting to run, and the number of the call last started and
    // last finished: a call is done once Finished has reached its number.
    TCall Next;
    std::uint64_t Started = 0;
    std::uint64_t Finished = 0;
    PaError Result = paNoError;
    bool Quit = false;
};

TLibraryThread::TLibraryThread() : Shared(std::make_shared<TShared>())
{
    std::thread([Shared = Shared] {
        KeepInterruptionsAway();
        ParkOnAbort();
        std::unique_lock<std::mutex> Guard(Shared->Lock);
        for (;;) {
            Shared->Changed.wait(Guard, [&] { return Shared->Next || Shared->Quit; });
            if (!Shared->Next)
                return;
            TCall Call = std::move(Shared->Next);
            Shared->Next = nullptr;
            ++Shared->Started;
            Guard.unlock();
            const PaError Result = Call();
            // The call's captures go before the caller hears of its end.
            Call = nullptr;
            Guard.lock();
            Shared->Result = Result;
            ++Shared->Finished;
            Shared->Changed.notify_all();
        }
    }).detach();
}

TLibraryThread::~TLibraryThread()
{
    {
        std::lock_guard<std::mutex> Guard(Shared->Lock);
        Shared->Quit = true;
    }
    Shared->Changed.notify_all();
}

TCallResult TLibraryThread::Run(TCall Call, std::chrono::milliseconds Bound, const TWaitHook& Hook)
{
    TCallResult Result;
    if (Waiting || Busy())
        return Result;
    Waiting = true;
    std::unique_lock<std::mutex> Guard(Shared->Lock);
    Shared->Next = std::move(Call);
    const std::uint64_t Mine = Shared->Started + 1;
    Shared->Changed.notify_all();

    const auto Deadline = std::chrono::steady_clock::now() + Bound;
    for (;;) {
        if (Shared->Finished >= Mine) {
            Result.Code = Shared->Result;
            Result.End = TCallEnd::Returned;
            break;
        }
        const auto Now = std::chrono::steady_clock::now();
        // A call that aborted (see ParkOnAbort) will not return either.
        if (Now >= Deadline || (Shared->Started >= Mine && LibraryCallAborted())) {
            // Not started at all: the thread is still in an earlier call.
            if (Shared->Started < Mine)
                Shared->Next = nullptr;
            else
                Result.End = TCallEnd::Overran;
            break;
        }
        Shared->Changed.wait_for(
            Guard, std::min<std::chrono::steady_clock::duration>(HookPeriod, Deadline - Now));
        if (Shared->Finished < Mine && Hook) {
            Guard.unlock();
            Hook();
            Guard.lock();
        }
    }
    Waiting = false;
    return Result;
}

bool TLibraryThread::Busy() const
{
    std::lock_guard<std::mutex> Guard(Shared->Lock);
    return Shared->Finished < Shared->Started || Shared->Next != nullptr;
}

TLibraryThread& AudioLibrary()
{
    // Never destroyed: a stuck call must not hold up the process's exit.
    static TLibraryThread* const Library = new TLibraryThread;
    return *Library;
}

} // namespace tandemo
