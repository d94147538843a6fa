// SPDX-License-Identifier: MIT

#pragma once

// What the two loop benchmarks share: the minimal loop they compare the
// program's callback with, the stream they open, and the probe, a JACK client
// of our own that plays the program's sample patterns into the loop and
// records what comes back, through the program's own loop recorder. The
// program's loop analysis then tells how late the frames came back, which
// went missing or came in between, and whether they came back bit for bit.

#include <jack/jack.h>
#include <portaudio.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "loopback/LoopRecorder.h"
#include "Tandemomain/SharedState.h"

// The two channels of the window's streams.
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

// Where the probe is. It first plays a steady level until the loop brings
// something back (the loop has closed), then silence until the loop has
// been silent for a while (nothing of that level is still on its way), and
// only then measures: it plays the patterns from their first frame and
// records from the same period on. What the loop lost while it was closing
// is thus no part of the figures.
enum class TProbePhase { Closing, Draining, Measuring };

struct TProbe {
    // Room for Seconds of measuring.
    explicit TProbe(double Seconds);

    jack_client_t* Client = nullptr;
    jack_port_t* Out[Channels] = {};
    jack_port_t* In[Channels] = {};
    // Written by the probe's process thread only.
    std::atomic<TProbePhase> Phase{TProbePhase::Closing};
    std::uint32_t SilentFrames = 0;
    tandemo::TLoopRecorder Recorder;
    int Xruns = 0;
};
static_assert(std::atomic<TProbePhase>::is_always_lock_free,
              "the probe's phase must be lock-free on this platform");

// Gives the probe's open Client its ports out_1.. and in_1.., its process
// and xrun callbacks, and activates it. False when it does not activate.
bool ActivateProbe(TProbe& Probe);

// Waits until the probe has recorded all it has room for, at most
// LimitSeconds. Empty when it has; else why not.
std::string AwaitMeasurement(const TProbe& Probe, double LimitSeconds);

// Ends the run: the probe first, so that it counts nothing of the loop's
// stopping, then the stream and PortAudio.
void StopLoop(PaStream* Stream, TProbe& Probe);

// The program's loop analysis of what the probe recorded, as key=value pairs
// from "frames=" to "xruns=" in Text; a frame lost or inserted counts once,
// however many channels it carries. False, with the analysis' own report in
// Text, when the patterns did not come back each on its own channel.
bool ProbeFigures(const TProbe& Probe, std::string& Text);
