// SPDX-License-Identifier: MIT

// The audio loop on a running JACK server. A probe client of our own plays
// the program's sample patterns into the loop's input ports and records the
// loop's output ports; the program's loop analysis then tells how late the
// frames came back, which went missing or came in between, and whether they
// came back bit for bit. The loop is either the program's WireCallback
// or, as the baseline, the least PortAudio callback that copies input to
// output.
//
//     loop_bench <wire|minimal> <in_int|in_non> <out_int|out_non> <seconds>
//
// Needs JACK_DEFAULT_SERVER pointing at a server running at 44100 Hz with a
// period of 64 frames. Measures for <seconds> once the loop has closed and
// prints one line of key=value figures (bench/README.md).

#include <pa_jack.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/LoopProbe.h"
#include "Tandemomain/WireCallback.h"

namespace {

int Fail(const char* What, const std::string& Detail = {})
{
    std::fprintf(stderr, "loop_bench: %s%s%s\n", What, Detail.empty() ? "" : ": ", Detail.c_str());
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5)
        return Fail("usage: loop_bench <wire|minimal> <in_int|in_non> <out_int|out_non> <s>");
    const bool Wire = std::string(argv[1]) == "wire";
    TDuplexSetup Setup = LoopSetup(argv[2], argv[3]);
    const double Seconds = std::atof(argv[4]);

    PaJack_SetClientName("tandemo_loop");
    if (Pa_Initialize() != paNoError)
        return Fail("PortAudio does not initialise");
    const PaHostApiIndex Jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    if (Jack < 0)
        return Fail("PortAudio has no JACK host API here");
    const PaHostApiInfo* Api = Pa_GetHostApiInfo(Jack);
    if (Api == nullptr || Api->defaultInputDevice < 0 || Api->defaultOutputDevice < 0)
        return Fail("the JACK host API has no devices; is the server running?");

    const PaStreamParameters In =
        LoopSide(Api->defaultInputDevice, Setup.InputNonInterleaved, true);
    const PaStreamParameters Out =
        LoopSide(Api->defaultOutputDevice, Setup.OutputNonInterleaved, false);

    PaStream* Stream = nullptr;
    PaError Error = Pa_OpenStream(&Stream, &In, &Out, SampleRate, FramesPerBuffer, paClipOff,
                                  Wire ? WireCallback : MinimalCallback, &Setup);
    if (Error != paNoError)
        return Fail("the stream does not open", Pa_GetErrorText(Error));

    TProbe Probe(Seconds);
    Probe.Client = jack_client_open("tandemo_probe", JackNoStartServer, nullptr);
    if (Probe.Client == nullptr)
        return Fail("the probe cannot open a JACK client");
    if (!ActivateProbe(Probe))
        return Fail("the probe cannot activate");

    Error = Pa_StartStream(Stream);
    if (Error != paNoError)
        return Fail("the stream does not start", Pa_GetErrorText(Error));

    // PortAudio joins its ports (counted from 0) to the server's own (counted
    // from 1); the loop's ports are joined to the probe's instead.
    for (int C = 0; C < Channels; ++C) {
        const std::string N = std::to_string(C + 1);
        const std::string LoopIn = "tandemo_loop:in_" + std::to_string(C);
        const std::string LoopOut = "tandemo_loop:out_" + std::to_string(C);
        jack_disconnect(Probe.Client, ("system:capture_" + N).c_str(), LoopIn.c_str());
        jack_disconnect(Probe.Client, LoopOut.c_str(), ("system:playback_" + N).c_str());
        if (jack_connect(Probe.Client, jack_port_name(Probe.Out[C]), LoopIn.c_str()) != 0 ||
            jack_connect(Probe.Client, LoopOut.c_str(), jack_port_name(Probe.In[C])) != 0)
            return Fail("cannot join the probe to the loop on channel", N);
    }

    // The loop closes within a few periods; a loaded machine may take some
    // seconds more.
    const std::string Stalled = AwaitMeasurement(Probe, Seconds + 20.0);

    StopLoop(Stream, Probe);

    if (!Stalled.empty())
        return Fail(Stalled.c_str());
    std::string Figures;
    if (!ProbeFigures(Probe, Figures))
        return Fail("the patterns did not come back each on its own channel", Figures);
    std::printf("loop=%s in=%s out=%s seconds=%.1f %s\n", argv[1], argv[2], argv[3], Seconds,
                Figures.c_str());
    return 0;
}
