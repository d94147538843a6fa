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

// A descriptor that becomes readable once a signal was caught, for an event
// loop to watch; -1 where there is none (Windows, or before
// CatchInterruptions).
[[nodiscard]] int InterruptionDescriptor();

} // namespace tandemo
