// SPDX-License-Identifier: MIT

#pragma once

// What the audio library knows about its host APIs and devices, read once.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tandemo {

struct THostApiFacts {
    int Index = 0;
    std::string Name; // as the library gives it
    int DeviceCount = 0;
    int DefaultInput = -1; // device indices, -1 for none
    int DefaultOutput = -1;
};

struct TDeviceFacts {
    int Index = 0;
    int HostApi = 0;
    std::string Name; // in UTF-8, as the window shows it
    int MaxInputChannels = 0;
    int MaxOutputChannels = 0;
    double DefaultSampleRate = 0.0;
    double DefaultLowInputLatency = 0.0; // seconds
    double DefaultLowOutputLatency = 0.0;
};

struct TAudioSystem {
    std::string VersionText;
    int Version = 0;
    int DefaultHostApi = -1;
    std::vector<THostApiFacts> HostApis;
    std::vector<TDeviceFacts> Devices;
};

// Reads everything from the library, which must be initialised.
TAudioSystem ReadAudioSystem();

// The host API and the devices a Test runs on.
struct TDeviceChoice {
    int HostApi = -1;
    int Input = -1;
    int Output = -1;
};

} // namespace tandemo
