// SPDX-License-Identifier: MIT

#pragma once

// What a Test runs, for every face of the program (the window's Test button
// and the command line): the four configurations in the order they run, and
// the fixed stream values they all share.

#include <array>

#include <portaudio.h>

#include "SharedState.h"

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
