// SPDX-License-Identifier: MIT

#pragma once

// A run's open stream, and how it ended. Every call on it goes through the
// library thread within a bound. A stream is closed once it is safely
// stopped: stopped, or aborted by a call that returned within its bound,
// so that its device is free for the next stream (a device one client holds
// at a time stays unavailable until then). A stream whose server or device
// went away, or on which a call did not return, is left open: stopping or
// closing it could wait for good or fail an assertion inside the library.

#include <functional>
#include <string>

#include <portaudio.h>

#include "library/LibraryThread.h"

namespace tandemo {

enum class TStreamEnd {
    // No stream was opened.
    NotOpened,
    // Stopped, and closed (a close that failed leaves the stream to the
    // library, which no longer runs it).
    Closed,
    // Aborted once it stalled or its stop failed, and closed.
    AbortedAndClosed,
    // Left open: its server or device went away, or it could not be
    // stopped safely.
    LeftOpenGone,
    // Left open: a call on it did not return within its bound, and the
    // library may still be inside it.
    LeftOpenHung,
};

struct TStreamEnding {
    TStreamEnd End = TStreamEnd::NotOpened;
    // The stream while it is left open (unknown when its open did not
    // return), for a face that may let go of it later.
    PaStream* Handle = nullptr;

    [[nodiscard]] bool LeftOpen() const
    {
        return End == TStreamEnd::LeftOpenGone || End == TStreamEnd::LeftOpenHung;
    }
};

// Runs Call on the library thread within the stream calls' bound, Hook
// called meanwhile; the host's own text of a host error is read there right
// after the call that raised it, into HostError.
[[nodiscard]] TCallResult BoundedCall(TLibraryThread& Library,
                                      const TLibraryThread::TWaitHook& Hook,
                                      std::function<PaError()> Call, std::string& HostError);

class TOpenStream {
public:
    TOpenStream(TLibraryThread& OnLibrary, TLibraryThread::TWaitHook WhileWaiting,
                std::string& HostErrorText);
    TOpenStream(const TOpenStream&) = delete;
    TOpenStream& operator=(const TOpenStream&) = delete;

    // Opens the stream through Open, which stores it in its handle.
    [[nodiscard]] TCallResult Open(const std::function<PaError()>& Open, PaStream* const& Opened);
    // Takes over a stream an earlier run left open.
    void Adopt(PaStream* Left);

    // A call on the open stream. One that does not return leaves it open.
    [[nodiscard]] TCallResult Call(PaError (*Function)(PaStream*));
    // Marks the stream hung: a question about it did not return.
    void Hung();
    // Closes the stopped stream.
    [[nodiscard]] TCallResult Close();
    // Stops a stream that may still run and closes it once the abort
    // returned; one whose abort failed is left open.
    void AbortAndClose();
    // Leaves the stream open as it is: its server or device went away.
    void LeaveOpen();

    [[nodiscard]] PaStream* Handle() const { return Stream; }
    [[nodiscard]] TStreamEnding Ending() const;
    // Closed with success, or never opened: its callback runs no more and
    // what it used may go.
    [[nodiscard]] bool Released() const { return End == TStreamEnd::NotOpened || CleanClose; }

private:
    TLibraryThread& Library;
    TLibraryThread::TWaitHook Hook;
    std::string& HostError;
    PaStream* Stream = nullptr;
    TStreamEnd End = TStreamEnd::NotOpened;
    bool CleanClose = false;
};

// Lets go of a stream an earlier run left open, before another opens: one
// that still runs is aborted and, once that returned, closed; one that died
// is left as it is. Left becomes null once the stream is closed. False while
// a call holds the library.
[[nodiscard]] bool LetGoOfLeftStream(PaStream*& Left, TLibraryThread& Library,
                                     const TLibraryThread::TWaitHook& Hook);

} // namespace tandemo
