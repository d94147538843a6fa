// SPDX-License-Identifier: MIT

#pragma once

// What a Test runs, for every face of the program (the window's Test button
// and the command line): the four configurations in the order they run, and
// the fixed stream values they all share.

#include <array>
#include <chrono>

#include <portaudio.h>

#include "Tandemomain/SharedState.h"

// Every combination of interleaved and non-interleaved input and output,
// input layout outermost; two channels each way, 64 frames a buffer.
inline constexpr std::array<TDuplexSetup, 4> TestConfigurations = {{
    {false, false, 2, 2, 64},
    {false, true, 2, 2, 64},
    {true, false, 2, 2, 64},
    {true, true, 2, 2, 64},
}};

inline constexpr double TestSampleRate = 44100.0;
inline constexpr PaSampleFormat TestSampleFormat = paFloat32;
// Samples go out as they came in: no clipping.
inline constexpr PaStreamFlags TestStreamFlags = paClipOff;

// How long a face waits for one stream call (open, start, stop, abort,
// close, is-active) before it gives the call up as stuck. Healthy calls
// take well under a second on JACK, ALSA through PipeWire and
// pipewire-pulse, the slowest being a stop that lets the last buffers play
// out; a stalled PipeWire stream blocks its stop for 8 to 10 s.
inline constexpr std::chrono::milliseconds StreamCallBound{4000};
// How long a stream that was left to run may go without calling back before
// it counts as stalled: far above the longest buffer an audio server uses
// (8192 frames, 0.19 s at 44100 Hz).
inline constexpr std::chrono::milliseconds StallBound{2000};
// How long a face waits for the library to initialise or terminate: with no
// server running, JACK's client tries to start one, which takes seconds.
inline constexpr std::chrono::milliseconds LibraryLifeBound{10000};
// The start of a stream in which a healthy stream may still raise status
// flags while the server and device settle, in seconds of audio.
inline constexpr double StartupSeconds = 0.5;
// A stream that goes this long without a callback, once it has started,
// stalled: far above the longest buffer an audio server uses.
inline constexpr double StallGapSeconds = 0.5;
