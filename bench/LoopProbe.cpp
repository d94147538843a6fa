// SPDX-License-Identifier: MIT

#include "bench/LoopProbe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "loopback/LoopAnalysis.h"

using namespace tandemo;

namespace {

// The level the probe plays while the loop closes: any sample that is not
// silence would do.
constexpr float ClosingLevel = 0.5f;
// Silence long enough, on every channel, that no frame of that level is still
// on its way through the loop: some hundred milliseconds, longer than the
// loops' delays.
constexpr std::uint32_t DrainFrames = 4096;

// Looks at bytes, not float values, so any set bit counts as sound: -0.0f, whose sign bit is set,
// is heard although it equals 0.0f.
bool Heard(const void* const* In, jack_nframes_t Frames)
{
    for (int C = 0; C < Channels; ++C) {
        const auto* Bytes = static_cast<const unsigned char*>(In[C]);
        for (std::size_t B = 0; B < Frames * sizeof(float); ++B)
            if (Bytes[B] != 0)
                return true;
    }
    return false;
}

// Called by JACK once per period. The phase is read once and only moves forward, so a change
// stored in one period takes effect in the next; returning 0 keeps the client running.
int ProbeProcess(jack_nframes_t Frames, void* Arg)
{
    auto& P = *static_cast<TProbe*>(Arg);
    void* Out[Channels];
    const void* In[Channels];
    for (int C = 0; C < Channels; ++C) {
        Out[C] = jack_port_get_buffer(P.Out[C], Frames);
        In[C] = jack_port_get_buffer(P.In[C], Frames);
    }
    // Relaxed is enough because this thread is the only one that writes Phase.
    const TProbePhase Phase = P.Phase.load(std::memory_order_relaxed);
    if (Phase == TProbePhase::Measuring) {
        // JACK's ports are PortAudio's non-interleaved layout.
        P.Recorder.Process(In, Out, Frames);
        return 0;
    }
    const bool Closing = Phase == TProbePhase::Closing;
    // JACK does not clear output buffers, so silence has to be written out in Draining just as the
    // level is in Closing.
    for (int C = 0; C < Channels; ++C)
        std::fill_n(static_cast<float*>(Out[C]), Frames, Closing ? ClosingLevel : 0.0f);
    const bool Sound = Heard(In, Frames);
    if (Closing) {
        if (Sound)
            P.Phase.store(TProbePhase::Draining, std::memory_order_release);
        return 0;
    }
    // Any sound starts the count again, so the silence must be unbroken. At 64 frames a period,
    // 4096 / 64 = 64 silent periods in a row are needed, and the 65th is the first one recorded.
    P.SilentFrames = Sound ? 0 : P.SilentFrames + Frames;
    if (P.SilentFrames >= DrainFrames)
        P.Phase.store(TProbePhase::Measuring, std::memory_order_release);
    return 0;
}

int ProbeXrun(void* Arg)
{
    // Counts from activation on, whatever the phase.
    ++static_cast<TProbe*>(Arg)->Xruns;
    return 0;
}

} // namespace

int MinimalCallback(const void* Input, void* Output, unsigned long FrameCount,
                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* UserData)
{
    const auto& Setup = *static_cast<const TDuplexSetup*>(UserData);
    // With either buffer absent there is nothing to copy; paContinue keeps the stream running.
    if (Input == nullptr || Output == nullptr)
        return paContinue;
    // When both sides are interleaved the layouts are identical and one copy does: 64 frames of 2
    // channels are 512 bytes.
    if (!Setup.InputNonInterleaved && !Setup.OutputNonInterleaved) {
        std::memcpy(Output, Input, FrameCount * Channels * sizeof(float));
        return paContinue;
    }
    for (int C = 0; C < Channels; ++C)
        for (unsigned long F = 0; F < FrameCount; ++F) {
            // A non-interleaved buffer is a table of channel pointers, an interleaved one a single
            // array. Frame 3 of channel 1 is thus [1] + 3 in the first and 3 * 2 + 1 = 7 in the
            // second.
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

// Only the exact words in_non and out_non select separate channel buffers; any other text means
// interleaved.
TDuplexSetup LoopSetup(const std::string& InLayout, const std::string& OutLayout)
{
    TDuplexSetup Setup;
    Setup.InputNonInterleaved = InLayout == "in_non";
    Setup.OutputNonInterleaved = OutLayout == "out_non";
    Setup.InputChannels = Channels;
    Setup.OutputChannels = Channels;
    Setup.FramesPerCallback = int(FramesPerBuffer);
    return Setup;
}

PaStreamParameters LoopSide(PaDeviceIndex Device, bool NonInterleaved, bool Input)
{
    // Zeroing also leaves the host API specific pointer null, as PortAudio wants when it is not
    // used.
    PaStreamParameters Side{};
    Side.device = Device;
    Side.channelCount = Channels;
    Side.sampleFormat = paFloat32 | (NonInterleaved ? paNonInterleaved : 0);
    // Device must be a valid index: Pa_GetDeviceInfo gives null for one out of range, and the
    // result is read at once.
    Side.suggestedLatency = Input ? Pa_GetDeviceInfo(Device)->defaultLowInputLatency
                                  : Pa_GetDeviceInfo(Device)->defaultLowOutputLatency;
    return Side;
}

TProbe::TProbe(double Seconds) : Recorder(TLoopSignal::Patterns, SampleRate, Seconds)
{
    // The recorder is told of one buffer per channel on both sides, matching the pointer tables
    // ProbeProcess passes it.
    TDuplexSetup Ports;
    Ports.InputNonInterleaved = true;
    Ports.OutputNonInterleaved = true;
    Ports.InputChannels = Channels;
    Ports.OutputChannels = Channels;
    Recorder.Restart(Ports);
}

bool ActivateProbe(TProbe& Probe)
{
    for (int C = 0; C < Channels; ++C) {
        const std::string N = std::to_string(C + 1);
        Probe.Out[C] = jack_port_register(Probe.Client, ("out_" + N).c_str(),
                                          JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        Probe.In[C] = jack_port_register(Probe.Client, ("in_" + N).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                         JackPortIsInput, 0);
    }
    // Ports and callbacks come before activation: JACK takes callbacks only on an inactive client,
    // and ProbeProcess uses every port from its first period. Probe must stay at this address
    // while the client is active.
    jack_set_process_callback(Probe.Client, ProbeProcess, &Probe);
    jack_set_xrun_callback(Probe.Client, ProbeXrun, &Probe);
    return jack_activate(Probe.Client) == 0;
}

void StopLoop(PaStream* Stream, TProbe& Probe)
{
    // Once this returns, ProbeProcess no longer runs, so the recording can be read undisturbed.
    // Pa_Terminate comes last because the stream has to be closed while PortAudio is still
    // initialised.
    jack_deactivate(Probe.Client);
    Pa_StopStream(Stream);
    Pa_CloseStream(Stream);
    jack_client_close(Probe.Client);
    Pa_Terminate();
}

std::string AwaitMeasurement(const TProbe& Probe, double LimitSeconds)
{
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(LimitSeconds);
    // Fullness is tested before the deadline, so a recording completed during the last sleep still
    // counts. The limit covers closing and draining as well as measuring.
    while (!Probe.Recorder.Full()) {
        if (std::chrono::steady_clock::now() > Deadline) {
            // The phase reached tells which step held the run up.
            const TProbePhase Phase = Probe.Phase.load(std::memory_order_acquire);
            if (Phase == TProbePhase::Closing)
                return "nothing came back through the loop";
            if (Phase == TProbePhase::Draining)
                return "the loop never fell silent";
            return "the probe recorded only " + std::to_string(Probe.Recorder.Recorded()) + " of " +
                   std::to_string(Probe.Recorder.Capacity()) + " frames";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

bool ProbeFigures(const TProbe& Probe, std::string& Text)
{
    const TLoopResult Result = AnalyseLoop(Probe.Recorder.Recording());
    // Each recorded channel must carry the pattern sent on the same channel; a swapped pair, for
    // example, already fails at channel 0.
    for (int C = 0; C < Channels; ++C)
        if (Result.Channels[C].From != C) {
            Text = LoopResultText(Result);
            return false;
        }
    char Line[512];
    std::snprintf(Line, sizeof Line,
                  "frames=%u delay=%lld lost_frames=%lld lost_stretches=%lld "
                  "inserted_frames=%lld inserted_stretches=%lld changed_frames=%lld xruns=%d",
                  unsigned(Result.RecordedFrames), (long long)Result.DelayFrames().value_or(0),
                  (long long)Result.LostFrames, (long long)Result.LostStretches,
                  (long long)Result.InsertedFrames, (long long)Result.InsertedStretches,
                  (long long)Result.ChangedFrames, Probe.Xruns);
    Text = Line;
    return true;
}
