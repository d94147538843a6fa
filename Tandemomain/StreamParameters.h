// SPDX-License-Identifier: MIT

#pragma once

// The arguments a configuration's stream is opened with, built in one place
// for every face of the program.

#include <portaudio.h>

#include "Tandemomain/SharedState.h"

struct TStreamSides {
    PaStreamParameters Input{};
    PaStreamParameters Output{};
};

// Fills both sides for Setup on the two devices: channel counts from Setup,
// the given sample formats with paNonInterleaved added for a side Setup
// names non-interleaved, and each device's default low latency, read through
// Pa_GetDeviceInfo (input device first). paInvalidDevice, with Sides
// unchanged, when the library has no record of a device.
PaError MakeStreamSides(const TDuplexSetup& Setup, PaDeviceIndex InputDevice,
                        PaDeviceIndex OutputDevice, PaSampleFormat InputFormat,
                        PaSampleFormat OutputFormat, TStreamSides& Sides);

// The frames per buffer to ask for: the library takes the count unsigned, so
// a negative one asks for whatever buffer size suits the host best.
unsigned long FramesPerBuffer(const TDuplexSetup& Setup);
