// SPDX-License-Identifier: MIT

#include "run/OpenStream.h"

#include <memory>

#include "Tandemomain/TestPlan.h"

namespace tandemo {

// Runs PortAudio stream calls on the library's thread, each within a bound, and tracks what became
// of the stream. The calls go through one helper that also fetches the host's error text, on the
// same thread right after the failing call. The stream's end state starts at a successful open or
// an adoption, and a call that does not return marks it hung.
TCallResult BoundedCall(TLibraryThread& Library, const TLibraryThread::TWaitHook& Hook,
                        std::function<PaError()> Call, std::string& HostError)
{
    // Shared with the call, which may outlast this wait: a late return then writes to a string
    // that still exists, not to the caller's.
    auto Text = std::make_shared<std::string>();
    const TCallResult Result = Library.Run(
        [Call = std::move(Call), Text] {
            const PaError Code = Call();
            if (Code == paUnanticipatedHostError) {
                const PaHostErrorInfo* Info = Pa_GetLastHostErrorInfo();
                if (Info != nullptr && Info->errorText != nullptr)
                    *Text = Info->errorText;
            }
            return Code;
        },
        StreamCallBound, Hook);
    if (Result.Gave(paUnanticipatedHostError))
        HostError = *Text;
    return Result;
}

TOpenStream::TOpenStream(TLibraryThread& OnLibrary, TLibraryThread::TWaitHook WhileWaiting,
                         std::string& HostErrorText)
    : Library(OnLibrary), Hook(std::move(WhileWaiting)), HostError(HostErrorText)
{
}

// Opened is a reference because Call fills in the handle; it is read only after success. An open
// that returns an error leaves the end state as it was.
TCallResult TOpenStream::Open(const std::function<PaError()>& Open, PaStream* const& Opened)
{
    const TCallResult Result = BoundedCall(Library, Hook, Open, HostError);
    if (Result.Gave(paNoError)) {
        // Until it is closed, an open stream counts as left open.
        Stream = Opened;
        End = TStreamEnd::LeftOpenGone;
    } else if (!Result.Returned()) {
        // It may still open the stream, whenever it returns.
        End = TStreamEnd::LeftOpenHung;
    }
    return Result;
}

void TOpenStream::Adopt(PaStream* Left)
{
    Stream = Left;
    End = TStreamEnd::LeftOpenGone;
}

TCallResult TOpenStream::Call(PaError (*Function)(PaStream*))
{
    // Captured by value, so a call that hangs does not depend on this object.
    PaStream* const On = Stream;
    const TCallResult Result =
        BoundedCall(Library, Hook, [Function, On] { return Function(On); }, HostError);
    if (!Result.Returned())
        Hung();
    return Result;
}

void TOpenStream::Hung()
{
    End = TStreamEnd::LeftOpenHung;
}

TCallResult TOpenStream::Close()
{
    const TCallResult Result = Call(Pa_CloseStream);
    if (Result.Returned()) {
        // A close that failed still leaves the stream to the library: it
        // was stopped, so its callback runs no more.
        End = TStreamEnd::Closed;
        CleanClose = Result.Code == paNoError;
    }
    return Result;
}

// Closes only after an abort that succeeded; otherwise the stream stays marked as left open.
void TOpenStream::AbortAndClose()
{
    if (End == TStreamEnd::LeftOpenHung)
        return;
    const TCallResult Aborted = Call(Pa_AbortStream);
    if (!Aborted.Gave(paNoError))
        return;
    if (Close().Returned())
        End = TStreamEnd::AbortedAndClosed;
}

void TOpenStream::LeaveOpen()
{
    // A hung call still holds the library, so that state must not be weakened to LeftOpenGone.
    if (End != TStreamEnd::LeftOpenHung)
        End = TStreamEnd::LeftOpenGone;
}

TStreamEnding TOpenStream::Ending() const
{
    TStreamEnding Ending;
    Ending.End = End;
    if (Ending.LeftOpen())
        Ending.Handle = Stream;
    return Ending;
}

// True means the library is free for further calls, not that the stream was closed: Left becomes
// null only after an abort and close, and an inactive stream keeps its handle.
bool LetGoOfLeftStream(PaStream*& Left, TLibraryThread& Library,
                       const TLibraryThread::TWaitHook& Hook)
{
    if (Library.Busy())
        return false;
    if (Left == nullptr)
        return true;
    std::string HostError;
    TOpenStream Stream(Library, Hook, HostError);
    Stream.Adopt(Left);
    const TCallResult Active = Stream.Call(Pa_IsStreamActive);
    if (!Active.Returned())
        return false;
    // One that died runs nothing; one whose stop or abort failed may still
    // call back.
    if (Active.Code == 1) {
        Stream.AbortAndClose();
        if (Stream.Ending().LeftOpen())
            return false;
        Left = nullptr;
    }
    return !Library.Busy();
}

} // namespace tandemo
