// SPDX-License-Identifier: MIT

#pragma once

// Whether a stream that was left to run still runs. The audio library can
// call a stream active whose server or device has stalled: its callback is
// never called again, and stopping it waits for a callback that does not
// come. Before a face stops a stream it has let run, it asks here: the
// library must still call the stream active, and its callback must run again
// within a bound.

#include <atomic>
#include <chrono>
#include <cstdint>

#include <portaudio.h>

#include "library/LibraryThread.h"

namespace tandemo {

// Returned with paNoError when the library calls Stream active and its
// callback runs again (Callbacks, the stream's own count of calls, moves)
// within StallBound from now. Otherwise the stream did not run on: returned
// with paDeviceUnavailable when the library says it is no longer active,
// with the library's own code when it reports an error, with paTimedOut when
// it calls it active but its callback has not run within StallBound (a
// stall); or not returned when the library's answer did not come within
// CallBound (Library is then busy). Hook is called while waiting, as
// TLibraryThread::Run does.
[[nodiscard]] TCallResult CheckStreamRuns(PaStream* Stream, TLibraryThread& Library,
                                          const std::atomic<std::uint64_t>& Callbacks,
                                          std::chrono::milliseconds CallBound,
                                          std::chrono::milliseconds StallBound,
                                          const TLibraryThread::TWaitHook& Hook = {});

} // namespace tandemo
