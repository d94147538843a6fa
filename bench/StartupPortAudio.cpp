// SPDX-License-Identifier: MIT

// What the audio library alone costs at start-up, without Qt: initialise
// it and walk its host APIs and devices as the window's start-up does, then
// report in the same form as the window probes, with the time the library's
// own discovery took (from before Pa_Initialize to the end of the walk).

#include <portaudio.h>

#include "bench/StartupProbe.h"

int main()
{
    const long long Start = MonotonicNs();
    if (Pa_Initialize() != paNoError)
        return 1;
    for (PaHostApiIndex Api = 0; Api < Pa_GetHostApiCount(); ++Api)
        Pa_GetHostApiInfo(Api);
    for (PaDeviceIndex Device = 0; Device < Pa_GetDeviceCount(); ++Device)
        Pa_GetDeviceInfo(Device);
    PrintStartupReport(MonotonicNs() - Start);
    Pa_Terminate();
    return 0;
}
