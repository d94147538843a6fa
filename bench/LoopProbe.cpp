// SPDX-License-Identifier: MIT

#include "LoopProbe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Counter values stay exact in a float up to 2^24, some six minutes of audio.
constexpr std::int64_t CounterLimit = std::int64_t(1) << 24;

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

} // namespace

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
    PaStreamParameters Side{};
    Side.device = Device;
    Side.channelCount = Channels;
    Side.sampleFormat = paFloat32 | (NonInterleaved ? paNonInterleaved : 0);
    Side.suggestedLatency = Input ? Pa_GetDeviceInfo(Device)->defaultLowInputLatency
                                  : Pa_GetDeviceInfo(Device)->defaultLowOutputLatency;
    return Side;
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
    jack_set_process_callback(Probe.Client, ProbeProcess, &Probe);
    jack_set_xrun_callback(Probe.Client, ProbeXrun, &Probe);
    return jack_activate(Probe.Client) == 0;
}

void StopLoop(PaStream* Stream, TProbe& Probe)
{
    jack_deactivate(Probe.Client);
    Pa_StopStream(Stream);
    Pa_CloseStream(Stream);
    jack_client_close(Probe.Client);
    Pa_Terminate();
}

bool ProbeFigures(const TProbe& Probe, std::string& Text)
{
    std::int64_t DelayMin = std::numeric_limits<std::int64_t>::max();
    std::int64_t DelayMax = std::numeric_limits<std::int64_t>::min();
    std::int64_t Dropped = 0, Repeated = 0, Gaps = 0, Repeats = 0, Frames = 0;
    std::array<std::int64_t, 4096> Delays{};
    for (const TChannelStats& S : Probe.Stats) {
        if (S.Previous == 0)
            return false;
        DelayMin = std::min(DelayMin, S.DelayMin);
        DelayMax = std::max(DelayMax, S.DelayMax);
        // A frame carries every channel: a frame lost or repeated shows on
        // each of them and counts once, on the channel that saw the most.
        Dropped = std::max(Dropped, S.DroppedFrames);
        Repeated = std::max(Repeated, S.RepeatedFrames);
        Gaps = std::max(Gaps, S.Gaps);
        Repeats = std::max(Repeats, S.Repeats);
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
    char Line[512];
    std::snprintf(Line, sizeof Line,
                  "frames=%lld delay_min=%lld delay_max=%lld delay_usual=%zu "
                  "delay_usual_share=%.4f dropped_frames=%lld repeated_frames=%lld gaps=%lld "
                  "repeats=%lld xruns=%d",
                  (long long)Frames, (long long)DelayMin, (long long)DelayMax, Usual,
                  Total ? double(Delays[Usual]) / double(Total) : 0.0, (long long)Dropped,
                  (long long)Repeated, (long long)Gaps, (long long)Repeats, Probe.Xruns);
    Text = Line;
    return true;
}
