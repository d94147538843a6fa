// SPDX-License-Identifier: MIT

#pragma once

// SIGINT, SIGTERM and SIGHUP: a request to end, which the program answers
// by ending what runs within its bounds and delivering what it has. The
// handler only records the signal and wakes a waiter; a second signal
// ends the process at once.

namespace tandemo {

// From now on the three signals are caught (on Windows, SIGINT and SIGTERM
// as its C library raises them).
void CatchInterruptions();

// The first signal caught, 0 while none was.
[[nodiscard]] int InterruptingSignal();

// The exit status of a program ended by Signal, as a shell reports it:
// 128 + the signal's number (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
[[nodiscard]] int InterruptedExitCode(int Signal);

// Keeps the three signals off the calling thread, so that they reach the
// thread that answers the user, never the library's threads or the audio
// threads they start (which inherit this): a handler there would run on
// the real-time thread, and a wait inside the library would end early.
// Called first thing by every thread the program starts.
void KeepInterruptionsAway();

// A descriptor that becomes readable once a signal was caught, for an event
// loop to watch; -1 where there is none (Windows, or before
// CatchInterruptions).
[[nodiscard]] int InterruptionDescriptor();

} // namespace tandemo
