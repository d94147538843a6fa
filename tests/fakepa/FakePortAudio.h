// SPDX-License-Identifier: MIT

#pragma once

// A scriptable stand-in for the PortAudio library, for tests that need what
// no real audio server produces on demand: failing calls, odd devices,
// missing records. It exports the same functions as the real library; each
// test sets up host APIs, devices and results, and reads back the calls made.
// While a stream runs, a thread of its own calls the stream callback with
// numbered samples (audible: about -40 dBFS), as the real library's audio
// thread would, every 4 ms with
// a stream time that starts at one hour and moves on by a quarter second.

#include <portaudio.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace FakePa {

struct Device {
    std::string Name;
    int HostApi = 0;
    int MaxInputChannels = 2;
    int MaxOutputChannels = 2;
    double LowInputLatency = 0.005;
    double LowOutputLatency = 0.006;
    // The sample rates the device runs at; the format check refuses others.
    std::vector<double> SampleRates = {44100.0, 48000.0};
    // One client at a time, as an ALSA hw: device: a stream holds it from
    // its open until it is closed, and another open meanwhile fails with
    // paDeviceUnavailable.
    bool Exclusive = false;
};

struct HostApi {
    std::string Name;
    // The device count the library reports; by default the number of
    // devices whose HostApi is this one.
    std::optional<int> DeviceCount;
};

struct Script {
    std::string VersionText = "PortAudio V19.7.0-stand-in";
    int Version = 1246976;
    std::vector<HostApi> HostApis;
    std::vector<Device> Devices;
    // What Pa_GetHostApiCount answers instead of the number of host APIs.
    std::optional<int> HostApiCount;
    int DefaultHostApi = 0;
    // Host APIs and devices whose info record is missing (the call returns null).
    std::set<int> MissingHostApiInfo;
    std::set<int> MissingDeviceInfo;
    // The n-th call (from 0) of the named function returns Results[name][n];
    // calls beyond the list, and calls scripted to succeed (0), do what the
    // library does. Pa_IsFormatSupported's success is paFormatIsSupported (0)
    // as well; unscripted, it answers from its parameters and the devices as
    // the library does. Only the functions that return an error code can be
    // scripted: Reset refuses any other name.
    std::map<std::string, std::vector<PaError>> Results;
    // What Pa_GetLastHostErrorInfo reports.
    std::string HostErrorText;
    long HostErrorCode = 0;
    // What Pa_GetStreamCpuLoad reports for an open stream: by default 0, as
    // the library's hosts that do not measure the load.
    double CpuLoad = 0.0;
};

struct Stream {
    PaStreamParameters Input{};
    PaStreamParameters Output{};
    double SampleRate = 0;
    unsigned long FramesPerBuffer = 0;
    PaStreamFlags Flags = 0;
    PaStreamCallback* Callback = nullptr;
    void* UserData = nullptr;
    std::size_t Callbacks = 0;
    // Output samples that did not equal the input sample of the same frame
    // and channel (counted when both sides have the same channel count).
    std::size_t Mismatches = 0;
    bool Closed = false;
};

// Forgets every stream and call and installs a new script. No stream may be
// running. Throws std::invalid_argument when the script gives results to a
// name that is not a function returning an error code.
void Reset(Script NewScript = {});
// Names of the library functions called since the last reset, in order.
std::vector<std::string> Calls();
// Calls of one function since the last reset.
int CallCount(const std::string& Name);
// Streams opened and not closed.
int OpenStreams();
// Initialisations not yet matched by a termination.
int InitDepth();
// Every stream opened since the last reset, in order.
std::vector<Stream> Streams();

// The server or device goes away under every running stream: its callbacks
// stop and Pa_IsStreamActive reports it inactive, though it stays open.
void StreamsDie();

// The server or device stalls under every running stream (stall true) or
// recovers (false): while stalled, the callbacks stop but the stream stays
// active, as PipeWire leaves a stream whose session manager or output node
// went away.
void StreamsStall(bool Stall = true);

// From now on, every call of the named function (Pa_Initialize,
// Pa_Terminate, Pa_OpenStream, Pa_StartStream, Pa_StopStream,
// Pa_AbortStream, Pa_IsStreamActive, Pa_CloseStream, Pa_GetStreamCpuLoad
// or Pa_IsFormatSupported) blocks at its entry, before it is
// recorded, until ReleaseCalls: a call into a server that died under it.
// Reset releases them too.
void HoldCalls(const std::string& Name);
void ReleaseCalls();
// Calls blocked by HoldCalls right now, and a wait of at most Milliseconds
// until there is one.
int HeldCalls();
bool WaitForHeldCall(int Milliseconds);

// From now on, Pa_GetDeviceInfo returns null for these devices.
void HideDeviceInfo(std::set<int> Devices);

// A small world: one host API named HostApiName with the given devices.
Script OneHostApi(const std::string& HostApiName, std::vector<Device> Devices);

} // namespace FakePa
