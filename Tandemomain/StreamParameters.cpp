// SPDX-License-Identifier: MIT

#include "Tandemomain/StreamParameters.h"

namespace {

// Turns a duplex setup and two device indices into the parameter blocks and buffer size a
// PortAudio stream is opened with. Both devices are looked up before either side is written, so a
// failed lookup leaves Sides untouched.
PaSampleFormat LayoutFormat(PaSampleFormat Format, bool NonInterleaved)
{
    // The flag is one extra bit beside the sample type; with it set, PortAudio hands the callback
    // an array of per-channel buffer pointers instead of one block of mixed frames.
    return NonInterleaved ? Format | paNonInterleaved : Format;
}

} // namespace

PaError MakeStreamSides(const TDuplexSetup& Setup, PaDeviceIndex InputDevice,
                        PaDeviceIndex OutputDevice, PaSampleFormat InputFormat,
                        PaSampleFormat OutputFormat, TStreamSides& Sides)
{
    // A device the library does not know has no latency to read.
    const PaDeviceInfo* InputInfo = Pa_GetDeviceInfo(InputDevice);
    if (InputInfo == nullptr)
        return paInvalidDevice;
    const PaDeviceInfo* OutputInfo = Pa_GetDeviceInfo(OutputDevice);
    if (OutputInfo == nullptr)
        return paInvalidDevice;

    Sides.Input.device = InputDevice;
    Sides.Input.channelCount = Setup.InputChannels;
    Sides.Input.sampleFormat = LayoutFormat(InputFormat, Setup.InputNonInterleaved);
    Sides.Input.suggestedLatency = InputInfo->defaultLowInputLatency;
    Sides.Input.hostApiSpecificStreamInfo = nullptr;

    Sides.Output.device = OutputDevice;
    Sides.Output.channelCount = Setup.OutputChannels;
    Sides.Output.sampleFormat = LayoutFormat(OutputFormat, Setup.OutputNonInterleaved);
    Sides.Output.suggestedLatency = OutputInfo->defaultLowOutputLatency;
    Sides.Output.hostApiSpecificStreamInfo = nullptr;
    return paNoError;
}

unsigned long FramesPerBuffer(const TDuplexSetup& Setup)
{
    // The sign is tested before the cast, because -1 cast to unsigned would ask for an enormous
    // buffer; 64 stays 64.
    return Setup.FramesPerCallback < 0 ? paFramesPerBufferUnspecified
                                       : static_cast<unsigned long>(Setup.FramesPerCallback);
}
