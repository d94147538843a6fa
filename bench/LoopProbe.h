// SPDX-License-Identifier: MIT

#pragma once

// What the two loop benchmarks share: the minimal loop they compare the
// program's callback with, the stream they open, and the probe, a JACK client
// of our own that feeds a frame counter into the loop and reads what comes
// back. Every frame that comes back tells how late it is and whether frames
// went missing or came twice.

#include <jack/jack.h>
#include <portaudio.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "SharedState.h"

constexpr int Channels = 2;
constexpr unsigned long FramesPerBuffer = 64;
constexpr double SampleRate = 44100.0;

// The baseline loop: input to output, channel by channel, nothing more.
// UserData is the stream's TDuplexSetup.
int MinimalCallback(const void* Input, void* Output, unsigned long FrameCount,
                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* UserData);

// The loop's layout from the command line's "in_non"/"in_int" and
// "out_non"/"out_int", Channels each way, FramesPerBuffer a callback.
TDuplexSetup LoopSetup(const std::string& InLayout, const std::string& OutLayout);

// One side of the loop's stream on Device: float samples at its low latency.
PaStreamParameters LoopSide(PaDeviceIndex Device, bool NonInterleaved, bool Input);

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

// Gives the probe's open Client its ports out_1.. and in_1.., its process
// and xrun callbacks, and activates it. False when it does not activate.
bool ActivateProbe(TProbe& Probe);

// Ends the run: the probe first, so that it counts nothing of the loop's
// stopping, then the stream and PortAudio.
void StopLoop(PaStream* Stream, TProbe& Probe);

// The figures over all channels as key=value pairs, from "frames=" to
// "xruns=", in Text; frames dropped or repeated count once, not once per
// channel. False when nothing came back on some channel.
bool ProbeFigures(const TProbe& Probe, std::string& Text);
