// SPDX-License-Identifier: MIT

// The audio loop through PortAudio's ALSA host API on a running PipeWire
// server, the path a desktop user takes: a stream on an ALSA device (by
// default "pipewire") between the server's null source "tandemo-source" and
// null sink "tandemo-sink". A probe client of our own, a JACK client of
// PipeWire's JACK library, plays the program's sample patterns into the
// source and records the sink's monitor, and the program's loop analysis
// says what came back, as for the JACK loop. The loop is the program's
// WireCallback on a callback thread of normal priority (`wire`), the same
// with real-time scheduling of that thread asked for (`wire_rt`), or, as
// the baseline, the least PortAudio callback that copies input to output
// (`minimal`, normal priority).
//
//     pw-jack alsa_loop_bench <wire|wire_rt|minimal> <in_int|in_non> <out_int|out_non> <seconds>
//     [device]
//
// Needs a PipeWire server at 44100 Hz with a quantum of 64 frames and the two
// null nodes (tests/pipewire/conf), and its session manager. Measures for
// <seconds> once the loop has closed and prints one line of key=value
// figures (bench/README.md).

#include <pa_linux_alsa.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/LoopProbe.h"
#include "Tandemomain/WireCallback.h"

namespace {

int Fail(const char* What, const std::string& Detail = {})
{
    std::fprintf(stderr, "alsa_loop_bench: %s%s%s\n", What, Detail.empty() ? "" : ": ",
                 Detail.c_str());
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5 && argc != 6)
        return Fail(
            "usage: alsa_loop_bench <wire|wire_rt|minimal> <in_int|in_non> <out_int|out_non> "
            "<seconds> [device]");
    const std::string Loop = argv[1];
    TDuplexSetup Setup = LoopSetup(argv[2], argv[3]);
    const double Seconds = std::atof(argv[4]);
    const std::string DeviceName = argc == 6 ? argv[5] : "pipewire";

    if (Pa_Initialize() != paNoError)
        return Fail("PortAudio does not initialise");
    const PaHostApiIndex Alsa = Pa_HostApiTypeIdToHostApiIndex(paALSA);
    if (Alsa < 0)
        return Fail("PortAudio has no ALSA host API here");
    PaDeviceIndex Device = paNoDevice;
    for (int I = 0; I < Pa_GetHostApiInfo(Alsa)->deviceCount; ++I) {
        const PaDeviceIndex Index = Pa_HostApiDeviceIndexToDeviceIndex(Alsa, I);
        if (DeviceName == Pa_GetDeviceInfo(Index)->name)
            Device = Index;
    }
    if (Device == paNoDevice)
        return Fail("ALSA lists no such device; is the PipeWire server running?", DeviceName);

    const PaStreamParameters In = LoopSide(Device, Setup.InputNonInterleaved, true);
    const PaStreamParameters Out = LoopSide(Device, Setup.OutputNonInterleaved, false);

    PaStream* Stream = nullptr;
    PaError Error = Pa_OpenStream(&Stream, &In, &Out, SampleRate, FramesPerBuffer, paClipOff,
                                  Loop == "minimal" ? MinimalCallback : WireCallback, &Setup);
    if (Error != paNoError)
        return Fail("the stream does not open", Pa_GetErrorText(Error));
    // Real-time scheduling of the callback thread is asked for between
    // opening and starting the stream.
    const bool Realtime = Loop == "wire_rt";
    if (Realtime)
        PaAlsa_EnableRealtimeScheduling(Stream, 1);

    TProbe Probe(Seconds);
    Probe.Client = jack_client_open("tandemo_probe", JackNoStartServer, nullptr);
    if (Probe.Client == nullptr)
        return Fail("the probe cannot open a JACK client; run under pw-jack");
    if (!ActivateProbe(Probe))
        return Fail("the probe cannot activate");
    const char* Side[] = {"FL", "FR"};
    for (int C = 0; C < Channels; ++C) {
        const std::string Source = std::string("tandemo-source:input_") + Side[C];
        const std::string Monitor = std::string("tandemo-sink:monitor_") + Side[C];
        if (jack_connect(Probe.Client, jack_port_name(Probe.Out[C]), Source.c_str()) != 0 ||
            jack_connect(Probe.Client, Monitor.c_str(), jack_port_name(Probe.In[C])) != 0)
            return Fail("cannot join the probe to the null nodes on channel", Side[C]);
    }

    Error = Pa_StartStream(Stream);
    if (Error != paNoError)
        return Fail("the stream does not start", Pa_GetErrorText(Error));

    // The loop closes within a few periods; a loaded machine may take some
    // seconds more.
    const std::string Stalled = AwaitMeasurement(Probe, Seconds + 20.0);

    StopLoop(Stream, Probe);

    if (!Stalled.empty())
        return Fail(Stalled.c_str());
    std::string Figures;
    if (!ProbeFigures(Probe, Figures))
        return Fail("the patterns did not come back each on its own channel", Figures);
    std::printf("loop=%s realtime=%d in=%s out=%s seconds=%.1f %s\n", argv[1], Realtime ? 1 : 0,
                argv[2], argv[3], Seconds, Figures.c_str());
    return 0;
}
