// SPDX-License-Identifier: MIT

#pragma once

// Test-only copies of the wire callback, each marked non-blocking like the
// real one and each breaking the audio thread's rules in one way before it
// wires input to output. They show that the real-time checks do fail when
// the callback does something it must never do.

#include <portaudio.h>

#include "realtime/Realtime.h"

// Allocates a scratch buffer on every call.
int AllocatingCallback(const void* Input, void* Output, unsigned long FrameCount,
                       const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                       void* UserData) TANDEMO_NONBLOCKING;

// Takes a mutex that the GUI thread may hold.
int LockingCallback(const void* Input, void* Output, unsigned long FrameCount,
                    const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                    void* UserData) TANDEMO_NONBLOCKING;

// Waits a little for the other side to catch up.
int SleepingCallback(const void* Input, void* Output, unsigned long FrameCount,
                     const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                     void* UserData) TANDEMO_NONBLOCKING;
