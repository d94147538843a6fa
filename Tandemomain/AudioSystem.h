// SPDX-License-Identifier: MIT

#pragma once

// What the audio library knows about its host APIs and devices, read once,
// and the choice of a host API and two devices from what the user typed.

#include <optional>
#include <string>
#include <variant>
#include <vector>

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

// The host API and the devices a check runs on.
struct TDeviceChoice {
    int HostApi = -1;
    int Input = -1;
    int Output = -1;
};

// What the user asked for, each empty where the default serves: a host API
// as an index or a name, each device as an index or a name. A name matches
// exactly, else as a part of one name only, in any case.
struct TDeviceRequest {
    std::optional<std::string> HostApi;
    std::optional<std::string> Input;
    std::optional<std::string> Output;
};

// The host API is the one asked for, else that of the device asked for,
// else the library's default; a device not asked for is the host API's
// default one. A message that says what does not fit and lists the choices
// when something is unknown, ambiguous or missing.
std::variant<TDeviceChoice, std::string> ChooseDevices(const TAudioSystem& System,
                                                       const TDeviceRequest& Request);
