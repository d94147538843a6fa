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

// A library call's end in one value: how its wait ended and, when it
// returned, its own result. A call that did not return has Code paTimedOut,
// which the call itself may answer too: only End tells them apart.
struct TCallResult {
    TCallEnd End = TCallEnd::Refused;
    PaError Code = paTimedOut;

    [[nodiscard]] bool Returned() const { return End == TCallEnd::Returned; }
    [[nodiscard]] bool Overran() const { return End == TCallEnd::Overran; }
    // Returned, with this result.
    [[nodiscard]] bool Gave(PaError Expected) const { return Returned() && Code == Expected; }
};

// An answer that is not an error code (a count, an info record): how the
// wait ended and, when the question returned, its answer.
template <class TValue> struct TAnswer {
    TCallEnd End = TCallEnd::Refused;
    std::optional<TValue> Value;

    [[nodiscard]] bool Returned() const { return End == TCallEnd::Returned; }
    [[nodiscard]] TValue ValueOr(TValue Otherwise) const { return Value.value_or(Otherwise); }
};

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

    // Runs Call on the thread and waits for it at most Bound; meanwhile Hook
    // (when given) is called about every HookPeriod on the caller's thread.
    // It must return quickly. Returned, with Call's result, once it has;
    // Overran when Call did not return within Bound (Busy() then holds until
    // it does); Refused when a call that overran earlier still runs, or when
    // the hook of a call in flight asks for another: one call at a time.
    //
    // An overrun call outlives this wait, so Call must hold by value
    // whatever it uses that lives on the caller's stack.
    [[nodiscard]] TCallResult Run(TCall Call, std::chrono::milliseconds Bound,
                                  const TWaitHook& Hook = {});

    // Asks the library something that is not an error code on the thread,
    // within Bound, as Run does.
    template <class TAsk>
    [[nodiscard]] auto Ask(TAsk Question, std::chrono::milliseconds Bound,
                           const TWaitHook& Hook = {}) -> TAnswer<std::invoke_result_t<TAsk>>
    {
        using TValue = std::invoke_result_t<TAsk>;
        auto Answer = std::make_shared<std::optional<TValue>>();
        const TCallResult Asked = Run(
            [Answer, Question] {
                *Answer = Question();
                return paNoError;
            },
            Bound, Hook);
        TAnswer<TValue> Result;
        Result.End = Asked.End;
        if (Asked.Returned())
            Result.Value = *Answer;
        return Result;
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
