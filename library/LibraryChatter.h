// SPDX-License-Identifier: MIT

#pragma once

// The audio libraries' own messages on standard error. ALSA, JACK and
// PortAudio write dozens of lines there while they look for devices and
// servers, most of them about devices this machine does not have; they
// bury the program's answer. Held back in memory within a bound (the first
// lines and the latest, see ChatterStore.h), they are handed out with a
// failure they explain.

#include <string>
#include <vector>

#include "library/ChatterLines.h"
#include "library/ChatterStore.h"

namespace tandemo {

// From now on, what anything writes on standard error (descriptor 2) goes
// into a pipe that a thread of its own drains into the held store; the
// program's own complaints go to RealStandardError(). A crash still shows
// the held lines on the real standard error. False, and nothing changed,
// when the pipe cannot be made, and always on Windows.
bool HoldLibraryChatter();

// Makes an abort on the calling thread (an assertion that fails inside a
// library call) stop that thread for good instead of the process, while
// messages are held: the library thread's call then overruns its bound, and
// the face delivers its report and ends as it does for a call that hangs.
void ParkOnAbort();

// True once a library call aborted and its thread was stopped: waiting for
// that call is pointless.
[[nodiscard]] bool LibraryCallAborted();

// Standard error as the program started with it: descriptor 2 itself when
// nothing is held.
int RealStandardError();

// The held lines, all that was written until now: the first and the latest
// ones within the store's bound, with the count of the rest.
TKeptLines HeldChatter();

// The held lines that say something about a failure on HostApi (empty for
// any), as TellingLines and LinesOfHost choose them.
std::vector<std::string> TellingChatter(const std::string& HostApi, std::size_t Max = 12);

} // namespace tandemo
