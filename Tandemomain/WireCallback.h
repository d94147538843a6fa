// SPDX-License-Identifier: MIT

#pragma once

#include <portaudio.h>

#include "realtime/Realtime.h"

// PortAudio's table of channel pointers for a non-interleaved buffer: one
// pointer per channel, each to a block of frame-count samples. Read-only.
using TPointerListPA = void* const*;

// What every stream callback of the program does first: publishes the
// call's stream time into StreamClock, which the window's clock reads ("no
// time yet" without a time record). Each stream's own counts, which the
// stall check watches, are kept by the counting callback around it.
void MarkCallback(const PaStreamCallbackTimeInfo* TimeInfo) TANDEMO_NONBLOCKING;

// The stream callback of every test configuration. Publishes its stream
// time into StreamClock, then copies
// every input channel to its output channel as raw 32-bit words, in the
// layouts the TDuplexSetup behind UserData names. Always returns paContinue.
int WireCallback(const void* Input, void* Output, unsigned long FrameCount,
                 const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                 void* UserData) TANDEMO_NONBLOCKING;
