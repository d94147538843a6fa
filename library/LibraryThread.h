// SPDX-License-Identifier: MIT

#pragma once

// Audio library calls that may never return. A stream call can block for
// seconds, or for good, when the audio server or device dies or stalls under
// the stream. Every face of the program makes its stream calls (open, start,
// stop, abort, close, is-active) through a TLibraryThread: the call runs on
// a thread of its own while the caller waits for it at most a bound, doing
// its own work meanwhile through a wait hook (the window keeps its event
// loop running there; the command line has nothing to do and just waits).
// A call that overruns its bound is left to finish on its own; until it has,
// the library may be stuck inside, and nothing else is run through it.

#include <chrono>
#include <functional>
#include <memory>

#include <portaudio.h>

namespace tandemo {

class TLibraryThread {
public:
    using TCall = std::function<PaError()>;
    using TWaitHook = std::function<void()>;
    // How often the hook is called while a call runs, at most.
    static constexpr std::chrono::milliseconds HookPeriod{5};

    TLibraryThread() = default;
    TLibraryThread(const TLibraryThread&) = delete;
    TLibraryThread& operator=(const TLibraryThread&) = delete;

    // Runs Call on a thread of its own and returns its result once it has
    // returned, waiting at most Bound; meanwhile Hook (when given) is called
    // about every HookPeriod. It must return quickly: Run itself sleeps
    // between two calls. When Call has not returned within Bound, Run returns
    // paTimedOut and Busy() holds until Call returns. While Busy(), Run runs
    // nothing and returns paTimedOut at once.
    //
    // An overrun call outlives this wait, so Call must hold by value
    // whatever it uses that lives on the caller's stack.
    PaError Run(TCall Call, std::chrono::milliseconds Bound, const TWaitHook& Hook = {});

    // True while a call that overran its bound has still not returned.
    bool Busy() const;

private:
    struct TPending;
    // The last call that overran, shared with the thread that runs it.
    std::shared_ptr<TPending> Overrun;
};

} // namespace tandemo
