// SPDX-License-Identifier: MIT

// The audio loop through PortAudio's ALSA host API on a running PipeWire
// server, the path a desktop user takes: a stream on an ALSA device (by
// default "pipewire") between the server's null source "tandemo-source" and
// null sink "tandemo-sink". A probe client of our own, a JACK client of
// PipeWire's JACK library, feeds a frame counter into the source and reads
// the sink's monitor; every frame that comes back tells how late it is and
// whether frames went missing or came twice. The loop is the program's
// WireCallback on a callback thread of normal priority (`wire`), the same
// with real-time scheduling of that thread asked for (`wire_rt`), or, as
// the baseline, the least PortAudio callback that copies input to output
// (`minimal`, normal priority).
//
//     pw-jack alsa_loop_bench <wire|wire_rt|minimal> <in_int|in_non> <out_int|out_non> <seconds>
//     [device]
//
// Needs a PipeWire server at 44100 Hz with a quantum of 64 frames and the two
// null nodes (tests/pipewire/conf), and its session manager. Prints one line
// of key=value figures.

#include <jack/jack.h>
#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <array>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "SharedState.h"
#include "WireCallback.h"

namespace {

constexpr int Channels = 2;
constexpr unsigned long FramesPerBuffer = 64;
constexpr double SampleRate = 44100.0;
// Counter values stay exact in a float up to 2^24, some six minutes of audio.
constexpr std::int64_t CounterLimit = std::int64_t(1) << 24;

// The baseline loop: input to output, channel by channel, nothing more.
int MinimalCallback(const void* Input, void* Output, unsigned long FrameCount,
                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* UserData)
{
    const auto& Setup = *static_cast<const TDuplexSetup*>(UserData);
    if (Input == nullptr || Output == nullptr)
        return paContinue;
    if (!Setup.InputNonInterleaved && !Setup.OutputNonInterleaved) {
        std::memcpy(Output, Input, FrameCount * Channels * sizeof(float));
        return paContinue;
    }
    for (int C = 0; C < Channels; ++C)
        for (unsigned long F = 0; F < FrameCount; ++F) {
            const float* In = Setup.InputNonInterleaved
                                  ? static_cast<const float* const*>(Input)[C] + F
                                  : static_cast<const float*>(Input) + F * Channels + C;
            float* Out = Setup.OutputNonInterleaved
                             ? static_cast<float**>(Output)[C] + F
                             : static_cast<float*>(Output) + F * Channels + C;
            *Out = *In;
        }
    return paContinue;
}

// What the probe saw on one channel. Written by the probe's process thread
// only, read after the client is deactivated.
struct TChannelStats {
    std::int64_t Previous = 0; // last counter value received, 0 before the loop closes
    std::int64_t DelayMin = std::numeric_limits<std::int64_t>::max();
    std::int64_t DelayMax = std::numeric_limits<std::int64_t>::min();
    std::int64_t DroppedFrames = 0;
    std::int64_t RepeatedFrames = 0;
    std::int64_t Gaps = 0;    // places where frames were missing
    std::int64_t Repeats = 0; // places where frames came again
    std::int64_t Frames = 0;  // frames checked after the loop closed
    // How many frames came back with each delay; the last slot takes the rest.
    std::array<std::int64_t, 4096> Delays{};
};

struct TProbe {
    jack_client_t* Client = nullptr;
    jack_port_t* Out[Channels] = {};
    jack_port_t* In[Channels] = {};
    std::int64_t Counter = 1;
    TChannelStats Stats[Channels];
    int Xruns = 0;
};

int ProbeProcess(jack_nframes_t Frames, void* Arg)
{
    auto& P = *static_cast<TProbe*>(Arg);
    for (int C = 0; C < Channels; ++C) {
        auto* Out = static_cast<float*>(jack_port_get_buffer(P.Out[C], Frames));
        const auto* In = static_cast<const float*>(jack_port_get_buffer(P.In[C], Frames));
        TChannelStats& S = P.Stats[C];
        for (jack_nframes_t F = 0; F < Frames; ++F) {
            const std::int64_t Sent = (P.Counter + F) % CounterLimit;
            Out[F] = float(Sent);
            const std::int64_t Got = std::int64_t(In[F]);
            if (S.Previous == 0) {
                if (Got == 0)
                    continue; // the loop has not closed yet
            } else {
                ++S.Frames;
                const std::int64_t Step = Got - S.Previous;
                if (Got == 0 || Step > 1) {
                    ++S.Gaps;
                    S.DroppedFrames += Got == 0 ? 1 : Step - 1;
                } else if (Step < 1) {
                    ++S.Repeats;
                    S.RepeatedFrames += 1 - Step;
                }
            }
            if (Got == 0)
                continue;
            S.Previous = Got;
            const std::int64_t Delay = Sent - Got;
            S.DelayMin = std::min(S.DelayMin, Delay);
            S.DelayMax = std::max(S.DelayMax, Delay);
            ++S.Delays[std::size_t(std::clamp<std::int64_t>(Delay, 0, S.Delays.size() - 1))];
        }
    }
    P.Counter = (P.Counter + Frames) % CounterLimit;
    return 0;
}

int ProbeXrun(void* Arg)
{
    ++static_cast<TProbe*>(Arg)->Xruns;
    return 0;
}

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
    TDuplexSetup Setup;
    Setup.InputNonInterleaved = std::string(argv[2]) == "in_non";
    Setup.OutputNonInterleaved = std::string(argv[3]) == "out_non";
    Setup.InputChannels = Channels;
    Setup.OutputChannels = Channels;
    Setup.FramesPerCallback = int(FramesPerBuffer);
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

    PaStreamParameters In{};
    In.device = Device;
    In.channelCount = Channels;
    In.sampleFormat = paFloat32 | (Setup.InputNonInterleaved ? paNonInterleaved : 0);
    In.suggestedLatency = Pa_GetDeviceInfo(In.device)->defaultLowInputLatency;
    PaStreamParameters Out{};
    Out.device = Device;
    Out.channelCount = Channels;
    Out.sampleFormat = paFloat32 | (Setup.OutputNonInterleaved ? paNonInterleaved : 0);
    Out.suggestedLatency = Pa_GetDeviceInfo(Out.device)->defaultLowOutputLatency;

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

    TProbe Probe;
    Probe.Client = jack_client_open("tandemo_probe", JackNoStartServer, nullptr);
    if (Probe.Client == nullptr)
        return Fail("the probe cannot open a JACK client; run under pw-jack");
    for (int C = 0; C < Channels; ++C) {
        const std::string N = std::to_string(C + 1);
        Probe.Out[C] = jack_port_register(Probe.Client, ("out_" + N).c_str(),
                                          JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        Probe.In[C] = jack_port_register(Probe.Client, ("in_" + N).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                         JackPortIsInput, 0);
    }
    jack_set_process_callback(Probe.Client, ProbeProcess, &Probe);
    jack_set_xrun_callback(Probe.Client, ProbeXrun, &Probe);
    if (jack_activate(Probe.Client) != 0)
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

    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));

    jack_deactivate(Probe.Client);
    Pa_StopStream(Stream);
    Pa_CloseStream(Stream);
    jack_client_close(Probe.Client);
    Pa_Terminate();

    std::int64_t DelayMin = std::numeric_limits<std::int64_t>::max();
    std::int64_t DelayMax = std::numeric_limits<std::int64_t>::min();
    std::int64_t Dropped = 0, Repeated = 0, Gaps = 0, Repeats = 0, Frames = 0;
    std::array<std::int64_t, 4096> Delays{};
    for (const TChannelStats& S : Probe.Stats) {
        if (S.Previous == 0)
            return Fail("nothing came back through the loop");
        DelayMin = std::min(DelayMin, S.DelayMin);
        DelayMax = std::max(DelayMax, S.DelayMax);
        Dropped += S.DroppedFrames;
        Repeated += S.RepeatedFrames;
        Gaps += S.Gaps;
        Repeats += S.Repeats;
        Frames = std::max(Frames, S.Frames);
        for (std::size_t D = 0; D < Delays.size(); ++D)
            Delays[D] += S.Delays[D];
    }
    // The delay most frames came back with, and their share.
    std::size_t Usual = 0;
    std::int64_t Total = 0;
    for (std::size_t D = 0; D < Delays.size(); ++D) {
        Total += Delays[D];
        if (Delays[D] > Delays[Usual])
            Usual = D;
    }
    std::printf(
        "loop=%s realtime=%d in=%s out=%s seconds=%.1f frames=%lld delay_min=%lld delay_max=%lld "
        "delay_usual=%zu delay_usual_share=%.4f dropped_frames=%lld "
        "repeated_frames=%lld gaps=%lld repeats=%lld xruns=%d\n",
        argv[1], Realtime ? 1 : 0, argv[2], argv[3], Seconds, (long long)Frames,
        (long long)DelayMin, (long long)DelayMax, Usual,
        Total ? double(Delays[Usual]) / double(Total) : 0.0, (long long)Dropped,
        (long long)Repeated, (long long)Gaps, (long long)Repeats, Probe.Xruns);
    return 0;
}
