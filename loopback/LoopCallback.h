// SPDX-License-Identifier: MIT

#pragma once

#include <portaudio.h>

#include "realtime/Realtime.h"

namespace tandemo {

// The stream callback of a loopback measurement. UserData is a
// TLoopRecorder, restarted for the stream's layouts. Publishes its stream
// time into StreamClock as the wire callback does, then plays the
// recorder's signal and records what the input brings. Always returns
// paContinue.
int LoopCallback(const void* Input, void* Output, unsigned long FrameCount,
                 const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                 void* UserData) TANDEMO_NONBLOCKING;

} // namespace tandemo
