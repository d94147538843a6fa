// SPDX-License-Identifier: MIT

// The library's initialisation and termination, on its thread within a
// bound, and the standing initialisation that keeps it up.

#include <portaudio.h>

#include "run/StreamRun.h"
#include "Tandemomain/TestPlan.h"

namespace tandemo {

TCallResult InitialiseLibrary(TLibraryThread& Library, const TLibraryThread::TWaitHook& Hook)
{
    return Library.Run([] { return Pa_Initialize(); }, LibraryLifeBound, Hook);
}

TCallResult TerminateLibrary(TLibraryThread& Library, const TLibraryThread::TWaitHook& Hook)
{
    return Library.Run([] { return Pa_Terminate(); }, LibraryLifeBound, Hook);
}

TCallResult TStandingInitialisation::Take(const TLibraryThread::TWaitHook& Hook)
{
    if (!Taken)
        Taken = InitialiseLibrary(Library, Hook);
    return *Taken;
}

} // namespace tandemo
