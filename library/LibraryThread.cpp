// SPDX-License-Identifier: MIT

#include "LibraryThread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tandemo {

struct TLibraryThread::TPending {
    std::mutex Lock;
    std::condition_variable Returned;
    bool Done = false;
    PaError Result = paNoError;
};

PaError TLibraryThread::Run(TCall Call, std::chrono::milliseconds Bound, const TWaitHook& Hook)
{
    if (Busy())
        return paTimedOut;

#ifdef _WIN32
    // PortAudio's DirectSound and WASAPI hosts keep the COM objects they made
    // on the thread that initialised the library, and their stream calls made
    // from another thread overran any bound under Wine. On Windows the call
    // runs on the caller's thread, unbounded, as the window always did.
    static_cast<void>(Bound);
    static_cast<void>(Hook);
    return Call();
#else
    // The thread holds the call's state with the caller: whichever lets go
    // last frees it. It is detached, so a call that never returns keeps
    // neither the caller nor the process's exit waiting for it.
    auto Pending = std::make_shared<TPending>();
    std::thread([Pending, Call = std::move(Call)] {
        const PaError Result = Call();
        {
            std::lock_guard<std::mutex> Guard(Pending->Lock);
            Pending->Result = Result;
            Pending->Done = true;
        }
        Pending->Returned.notify_all();
    }).detach();

    const auto Deadline = std::chrono::steady_clock::now() + Bound;
    std::unique_lock<std::mutex> Guard(Pending->Lock);
    while (!Pending->Done) {
        const auto Now = std::chrono::steady_clock::now();
        if (Now >= Deadline) {
            Overrun = Pending;
            return paTimedOut;
        }
        Pending->Returned.wait_for(
            Guard, std::min<std::chrono::steady_clock::duration>(HookPeriod, Deadline - Now));
        if (!Pending->Done && Hook) {
            Guard.unlock();
            Hook();
            Guard.lock();
        }
    }
    return Pending->Result;
#endif
}

bool TLibraryThread::Busy() const
{
    if (!Overrun)
        return false;
    std::lock_guard<std::mutex> Guard(Overrun->Lock);
    return !Overrun->Done;
}

} // namespace tandemo
