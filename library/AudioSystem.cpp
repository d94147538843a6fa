// SPDX-License-Identifier: MIT

#include "library/AudioSystem.h"

#include <portaudio.h>

#include "text/DeviceName.h"

namespace tandemo {

// Copies the version, the host APIs and the devices that PortAudio reports into plain values,
// first the host API list and then the device list, with indices as the links between them.
TAudioSystem ReadAudioSystem()
{
    TAudioSystem System;
    System.VersionText = Pa_GetVersionText() != nullptr ? Pa_GetVersionText() : "";
    System.Version = Pa_GetVersion();
    System.DefaultHostApi = Pa_GetDefaultHostApi();
    // PortAudio gives a negative error code in place of a count when it fails, and the loop then
    // simply does not run.
    for (PaHostApiIndex Index = 0; Index < Pa_GetHostApiCount(); ++Index) {
        THostApiFacts HostApi;
        HostApi.Index = Index;
        if (const PaHostApiInfo* Info = Pa_GetHostApiInfo(Index)) {
            HostApi.Name = Info->name != nullptr ? Info->name : "";
            HostApi.DeviceCount = Info->deviceCount;
            HostApi.DefaultInput = Info->defaultInputDevice;
            HostApi.DefaultOutput = Info->defaultOutputDevice;
        }
        // Added even without details, so that a position in HostApis equals the library's index.
        System.HostApis.push_back(HostApi);
    }
    for (PaDeviceIndex Index = 0; Index < Pa_GetDeviceCount(); ++Index) {
        const PaDeviceInfo* Info = Pa_GetDeviceInfo(Index);
        // Skipped devices make positions in Devices differ from the library's numbers;
        // Device.Index holds the real one.
        if (Info == nullptr)
            continue;
        TDeviceFacts Device;
        Device.Index = Index;
        Device.HostApi = Info->hostApi;
        Device.Name = DeviceNameToUtf8(Info->name);
        Device.MaxInputChannels = Info->maxInputChannels;
        Device.MaxOutputChannels = Info->maxOutputChannels;
        Device.DefaultSampleRate = Info->defaultSampleRate;
        Device.DefaultLowInputLatency = Info->defaultLowInputLatency;
        Device.DefaultLowOutputLatency = Info->defaultLowOutputLatency;
        System.Devices.push_back(Device);
    }
    return System;
}

} // namespace tandemo
