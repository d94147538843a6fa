// SPDX-License-Identifier: MIT

#pragma once

// Audio library calls that may never return, all made on one thread. A
// stream call can block for seconds, or for good, when the audio server or
// device dies or stalls under the stream; and on Windows the library's hosts
// keep COM objects of the thread that made them, so every call of the
// process, from the first initialisation to the last termination, runs on
// the same thread. A TLibraryThread is that thread: it lives as long as the
// process, runs one call at a time, and its caller waits for each call at
// most a bound, doing its own work meanwhile through a wait hook (the window
// keeps its event loop running there; the command line just waits).
// A call that overruns its bound is left to finish on its own; until it has,
// the library may be stuck inside, and nothing else is run through it.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <portaudio.h>

namespace tandemo {

// How a call's wait ended: the call returned; it overran its bound (it
// may still return, and do what it was asked, later); or it was refused
// and never ran.
enum class TCallEnd { Returned, Overran, Refused };

class TLibraryThread {
public:
    using TCall = std::function<PaError()>;
    using TWaitHook = std::function<void()>;
    // How often the hook is called while a call runs, at most.
    static constexpr std::chrono::milliseconds HookPeriod{5};

    // Starts the thread. It is never joined: a call that never returns must
    // keep neither its caller nor the process's exit waiting.
    TLibraryThread();
    // Lets go of the thread, which ends once its last call has returned.
    ~TLibraryThread();
    TLibraryThread(const TLibraryThread&) = delete;
    TLibraryThread& operator=(const TLibraryThread&) = delete;

    // Runs Call on the thread and returns its result once it has returned,
    // waiting at most Bound; meanwhile Hook (when given) is called about
    // every HookPeriod on the caller's thread. It must return quickly.
    // paTimedOut when Call did not return within Bound (Busy() then holds
    // until it does), when a call that overran earlier still runs, and when
    // the hook of a call in flight asks for another: one call at a time.
    //
    // An overrun call outlives this wait, so Call must hold by value
    // whatever it uses that lives on the caller's stack.
    // When End is given, it says how the wait ended, which the result alone
    // cannot: paTimedOut may be the call's own answer.
    [[nodiscard]] PaError Run(TCall Call, std::chrono::milliseconds Bound,
                              const TWaitHook& Hook = {}, TCallEnd* End = nullptr);

    // Asks the library something that is not an error code (a count, an
    // info record) on the thread, within Bound: nothing when it did not
    // answer in time or was not asked (see Run).
    template <class TAsk>
    [[nodiscard]] auto Ask(TAsk Question, std::chrono::milliseconds Bound,
                           const TWaitHook& Hook = {}) -> std::optional<std::invoke_result_t<TAsk>>
    {
        using TAnswer = std::invoke_result_t<TAsk>;
        auto Answer = std::make_shared<std::optional<TAnswer>>();
        const PaError Error = Run(
            [Answer, Question] {
                *Answer = Question();
                return paNoError;
            },
            Bound, Hook);
        if (Error != paNoError)
            return std::nullopt;
        return *Answer;
    }

    // True while a call that overran its bound has still not returned.
    [[nodiscard]] bool Busy() const;
    // True from a call's start until the wait for it ends.
    [[nodiscard]] bool InFlight() const { return Waiting; }

private:
    struct TShared;
    // Shared with the thread, which outlives this object while a call runs.
    std::shared_ptr<TShared> Shared;
    std::atomic<bool> Waiting{false};
};

// The one library thread of the process, made on first use and kept to the
// end: every face makes its library calls through it.
[[nodiscard]] TLibraryThread& AudioLibrary();

} // namespace tandemo
