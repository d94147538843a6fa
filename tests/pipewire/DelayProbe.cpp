// SPDX-License-Identifier: MIT

// A loop's delay as a stream of PortAudio's ALSA "pipewire" device sees it,
// for the tests of the PipeWire loop; run in a process of its own for each
// stream, since the ALSA plugin keeps its connection to a server for the
// life of the process. The pulses it plays are at -20 dBFS.

#include <portaudio.h>

#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "pipewire/PipeWireServer.h"

namespace {

// A pulse every Spacing frames, longer than any delay of the loop, at
// -20 dBFS.
constexpr long long Spacing = 32768;
constexpr float Pulse = 0.1f;

// What the probe's callback saw: the frame of each pulse that came back,
// counted from the stream's first frame, as the output's frames are.
struct TProbe {
    std::atomic<long long> Frame{0};
    std::array<std::atomic<long long>, 32> Arrivals{};
    std::atomic<int> Arrived{0};
    bool Above = false;
};
static_assert(std::atomic<long long>::is_always_lock_free);

int ProbeCallback(const void* Input, void* Output, unsigned long Frames,
                  const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* Data)
{
    TProbe& Probe = *static_cast<TProbe*>(Data);
    const float* In = static_cast<const float*>(Input);
    float* Out = static_cast<float*>(Output);
    const long long First = Probe.Frame.load(std::memory_order_relaxed);
    for (unsigned long At = 0; At < Frames; ++At) {
        const long long Frame = First + (long long)At;
        const float Sample = Frame % Spacing == 0 ? Pulse : 0.0f;
        Out[2 * At] = Sample;
        Out[2 * At + 1] = Sample;
        const bool Above = In != nullptr && std::fabs(In[2 * At]) > Pulse / 2;
        const int Count = Probe.Arrived.load(std::memory_order_relaxed);
        if (Above && !Probe.Above && Count < int(Probe.Arrivals.size())) {
            Probe.Arrivals[std::size_t(Count)].store(Frame, std::memory_order_relaxed);
            Probe.Arrived.store(Count + 1, std::memory_order_release);
        }
        Probe.Above = Above;
    }
    Probe.Frame.store(First + (long long)Frames, std::memory_order_relaxed);
    return paContinue;
}

} // namespace

// Prints the delays of the pulses that came back in SECONDS of a duplex
// stream on the ALSA "pipewire" device at FRAMES a buffer and the device's
// default low latency, as the program opens it: "running" once the stream
// has started, then "delays 640 640 640", or "delays" and nothing when none
// came back. Exits with 1 when the stream
// does not run.
int main(int Count, char** Arguments)
{
    if (Count != 3) {
        std::fprintf(stderr, "usage: %s FRAMES SECONDS\n", Arguments[0]);
        return 2;
    }
    const unsigned long FramesPerBuffer = std::strtoul(Arguments[1], nullptr, 10);
    const double Seconds = std::strtod(Arguments[2], nullptr);
    if (Pa_Initialize() != paNoError)
        return 1;
    const PaHostApiIndex Alsa = Pa_HostApiTypeIdToHostApiIndex(paALSA);
    PaDeviceIndex Device = paNoDevice;
    for (int Index = 0; Alsa >= 0 && Index < Pa_GetHostApiInfo(Alsa)->deviceCount; ++Index) {
        const PaDeviceIndex Each = Pa_HostApiDeviceIndexToDeviceIndex(Alsa, Index);
        if (std::string(Pa_GetDeviceInfo(Each)->name) == "pipewire")
            Device = Each;
    }
    if (Device == paNoDevice) {
        std::fprintf(stderr, "the library lists no ALSA device \"pipewire\"\n");
        return 1;
    }
    const PaDeviceInfo* Info = Pa_GetDeviceInfo(Device);
    const PaStreamParameters In{Device, 2, paFloat32, Info->defaultLowInputLatency, nullptr};
    const PaStreamParameters Out{Device, 2, paFloat32, Info->defaultLowOutputLatency, nullptr};
    TProbe Probe;
    PaStream* Stream = nullptr;
    const PaError Opened = Pa_OpenStream(&Stream, &In, &Out, TPipeWireServer::SampleRate,
                                         FramesPerBuffer, paClipOff, ProbeCallback, &Probe);
    if (Opened != paNoError || Pa_StartStream(Stream) != paNoError) {
        std::fprintf(stderr, "the stream does not start: %s\n", Pa_GetErrorText(Opened));
        return 1;
    }
    // For a test that looks at the server while the stream runs.
    std::printf("running\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    Pa_StopStream(Stream);
    Pa_CloseStream(Stream);
    Pa_Terminate();
    std::string Line = "delays";
    const int Arrived = Probe.Arrived.load(std::memory_order_acquire);
    for (int Index = 0; Index < Arrived; ++Index)
        Line += " " + std::to_string(Probe.Arrivals[std::size_t(Index)].load() % Spacing);
    std::printf("%s\n", Line.c_str());
    return 0;
}
