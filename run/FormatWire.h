// SPDX-License-Identifier: MIT

#pragma once

// The wire copy for samples of any width: the window's copy moves 32-bit
// words, which serves float32 and int32; this one moves 16- and 24-bit
// samples the same way, as their bits, channel by channel.

#include <portaudio.h>

#include "loopback/SampleFormat.h"
#include "realtime/Realtime.h"
#include "Tandemomain/SharedState.h"

namespace tandemo {

// The user data of FormatWireCallback: the layouts and channel counts, and
// the format both sides were opened with.
struct TFormatWire {
    TDuplexSetup Setup;
    TSampleFormat Format = TSampleFormat::Float32;
};

// Publishes the stream time as the window's copy does, then copies input
// channel min(k, last input) to output channel min(k, last output) for
// each k, sample for sample as bits: surplus outputs repeat the last input.
// Always returns paContinue.
int FormatWireCallback(const void* Input, void* Output, unsigned long FrameCount,
                       const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags StatusFlags,
                       void* UserData) TANDEMO_NONBLOCKING;

} // namespace tandemo
