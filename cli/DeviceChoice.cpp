// SPDX-License-Identifier: MIT

// Turning what the user typed into a host API and two devices.

#include <algorithm>
#include <charconv>

#include "cli/DeviceChoice.h"
#include "text/CaseFold.h"
#include "text/DeviceName.h"

namespace tandemo {

namespace {

// Resolves the typed host API and device strings against the lists in a TAudioSystem and gives
// back either indexes or a message ready to show. ChooseDevices settles the host API first,
// because it narrows the devices that FindDevice may pick from, then the input, then the output,
// and fills in defaults last. FindHostApi and FindDevice share one reading of the text: a whole
// number is an index, anything else goes through Matching as a name. The pointers passed between
// these helpers point into the caller's TAudioSystem, while the final result holds only plain
// indexes or text.
std::optional<int> WholeNumber(const std::string& Text)
{
    int Value = 0;
    const char* End = Text.data() + Text.size();
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
    // The number must take up the whole text: '12' gives 12, but '12ab' stops early, '+5' is not
    // accepted by from_chars and a value too large for int gives an error. Texts like these are
    // then matched as names.
    if (Text.empty() || Error != std::errc() || Stop != End)
        return std::nullopt;
    return Value;
}

// A name as compared in any case: as UTF-8 (a name in the ANSI code page
// too), its capitals folded.
std::string Lower(const std::string& Text)
{
    return CaseFolded(DeviceNameToUtf8(Text.c_str()));
}

// The items named Wanted exactly, else those whose name contains Wanted in
// any case: one item when the name is clear.
template <typename TItem>
std::vector<const TItem*> Matching(const std::vector<const TItem*>& Items,
                                   const std::string& Wanted)
{
    std::vector<const TItem*> Exact;
    std::vector<const TItem*> Partial;
    const std::string Needle = Lower(Wanted);
    for (const TItem* Item : Items) {
        if (Item->Name == Wanted)
            Exact.push_back(Item);
        else if (Lower(Item->Name).find(Needle) != std::string::npos)
            Partial.push_back(Item);
    }
    // One exact match hides the partial ones. With devices 'USB' and 'USB Audio', typing 'USB'
    // gives the first alone, while 'usb' matches neither exactly and gives both, which the callers
    // report as ambiguous.
    return !Exact.empty() ? Exact : Partial;
}

template <typename TItem> std::string Listed(const std::vector<const TItem*>& Items)
{
    std::string Text;
    for (const TItem* Item : Items)
        Text += "\n  " + std::to_string(Item->Index) + " = " + Item->Name;
    return Text.empty() ? "\n  (none)" : Text;
}

std::string HostApiText(const TAudioSystem& System, int Index)
{
    for (const THostApiFacts& HostApi : System.HostApis)
        if (HostApi.Index == Index)
            return std::to_string(Index) + " = " + HostApi.Name;
    // An index missing from the list is still shown, as the bare number.
    return std::to_string(Index);
}

std::string DeviceText(const TDeviceFacts& Device)
{
    return std::to_string(Device.Index) + " = " + Device.Name;
}

// The devices with channels on the input side (else the output side), of
// HostApi when it is given.
std::vector<const TDeviceFacts*> DevicesFor(const TAudioSystem& System, bool Input,
                                            std::optional<int> HostApi)
{
    std::vector<const TDeviceFacts*> Devices;
    for (const TDeviceFacts& Device : System.Devices)
        if ((Input ? Device.MaxInputChannels : Device.MaxOutputChannels) > 0 &&
            (!HostApi || Device.HostApi == *HostApi))
            Devices.push_back(&Device);
    return Devices;
}

using TDeviceResult = std::variant<const TDeviceFacts*, std::string>;

// The device Wanted names among the devices with channels on Side, within
// HostApi when it is given.
TDeviceResult FindDevice(const TAudioSystem& System, const std::string& Wanted, bool Input,
                         std::optional<int> HostApi)
{
    const char* Side = Input ? "input" : "output";
    const std::vector<const TDeviceFacts*> Candidates = DevicesFor(System, Input, HostApi);
    const std::string Where =
        HostApi ? " of host API " + HostApiText(System, *HostApi) : std::string();
    const std::string Choices =
        "; the " + std::string(Side) + " devices" + Where + " are:" + Listed(Candidates);

    // A number is not tried as a name afterwards, so a device called '7' is reached by its index
    // or by a longer text. Only Candidates are searched: the index of an output-only device is
    // refused as an input, even though the device exists.
    if (const std::optional<int> Number = WholeNumber(Wanted)) {
        for (const TDeviceFacts* Device : Candidates)
            if (Device->Index == *Number)
                return Device;
        return "no " + std::string(Side) + " device " + Wanted + Where + Choices;
    }
    const std::vector<const TDeviceFacts*> Found = Matching(Candidates, Wanted);
    if (Found.size() == 1)
        return Found.front();
    if (Found.empty())
        return "no " + std::string(Side) + " device" + Where + " is named '" + Wanted + "'" +
               Choices;
    // Two devices with the very same name also end here, since both match exactly; only the index
    // tells them apart, which is why Listed shows it.
    return "'" + Wanted + "' names more than one " + std::string(Side) +
           " device:" + Listed(Found) + "\nGive the index or more of the name.";
}

// The host API that Wanted names: its index, or why none or more than one.
std::variant<int, std::string> FindHostApi(const std::vector<const THostApiFacts*>& HostApis,
                                           const std::string& Wanted,
                                           const std::string& HostApiChoices)
{
    std::vector<const THostApiFacts*> Found;
    if (const std::optional<int> Number = WholeNumber(Wanted)) {
        for (const THostApiFacts* Item : HostApis)
            if (Item->Index == *Number)
                Found.push_back(Item);
    } else {
        Found = Matching(HostApis, Wanted);
    }
    if (Found.empty())
        return "no host API '" + Wanted + "'" + HostApiChoices;
    if (Found.size() > 1)
        return "'" + Wanted + "' names more than one host API:" + Listed(Found);
    return Found.front()->Index;
}

} // namespace

std::variant<TDeviceChoice, std::string> ChooseDevices(const TAudioSystem& System,
                                                       const TDeviceRequest& Request)
{
    std::vector<const THostApiFacts*> HostApis;
    for (const THostApiFacts& HostApi : System.HostApis)
        HostApis.push_back(&HostApi);
    const std::string HostApiChoices = "; the host APIs are:" + Listed(HostApis);

    std::optional<int> HostApi;
    if (Request.HostApi) {
        auto Found = FindHostApi(HostApis, *Request.HostApi, HostApiChoices);
        if (const auto* Problem = std::get_if<std::string>(&Found))
            return *Problem;
        HostApi = std::get<int>(Found);
    }

    TDeviceChoice Choice;
    const TDeviceFacts* Devices[2] = {nullptr, nullptr};
    const std::optional<std::string>* Asked[2] = {&Request.Input, &Request.Output};
    // Side 0 is the input and side 1 the output, in both arrays. The first problem ends the
    // search, so a wrong input is reported before a wrong output.
    for (int Side = 0; Side < 2; ++Side) {
        if (!Asked[Side]->has_value())
            continue;
        TDeviceResult Found = FindDevice(System, **Asked[Side], Side == 0, HostApi);
        if (std::holds_alternative<std::string>(Found))
            return std::get<std::string>(Found);
        Devices[Side] = std::get<const TDeviceFacts*>(Found);
    }

    // A stream runs on one host API: an input and an output of two cannot
    // make one, and the format check would only refuse each configuration.
    if (Devices[0] != nullptr && Devices[1] != nullptr &&
        Devices[0]->HostApi != Devices[1]->HostApi)
        return "input device " + DeviceText(*Devices[0]) + " is of host API " +
               HostApiText(System, Devices[0]->HostApi) + " and output device " +
               DeviceText(*Devices[1]) + " of host API " +
               HostApiText(System, Devices[1]->HostApi) +
               "; a stream needs both on one: give --host-api, or devices of one host API";
    // When both devices were given, the check above has made sure they agree, so taking the
    // input's host API is enough. With only an output given, its host API also decides the default
    // input.
    if (!HostApi)
        HostApi = Devices[0] != nullptr   ? Devices[0]->HostApi
                  : Devices[1] != nullptr ? Devices[1]->HostApi
                                          : System.DefaultHostApi;
    const auto Facts =
        std::find_if(System.HostApis.begin(), System.HostApis.end(),
                     [&](const THostApiFacts& Item) { return Item.Index == *HostApi; });
    // A host API that was asked for came from this same list, so a miss here can only come from
    // the library's default or from a device's own HostApi value.
    if (Facts == System.HostApis.end())
        return "the audio library has no default host API" + HostApiChoices;
    Choice.HostApi = *HostApi;

    for (int Side = 0; Side < 2; ++Side) {
        int& Device = Side == 0 ? Choice.Input : Choice.Output;
        if (Devices[Side] != nullptr) {
            Device = Devices[Side]->Index;
            continue;
        }
        // A negative default means that the host API has none on this side. For example, with only
        // --input given and a DefaultOutput of -1, the message lists that host API's output
        // devices and names --output as the option to use.
        Device = Side == 0 ? Facts->DefaultInput : Facts->DefaultOutput;
        if (Device < 0) {
            const std::string Name = Side == 0 ? "input" : "output";
            return "host API " + HostApiText(System, *HostApi) + " has no default " + Name +
                   " device; choose one with --" + Name + ":" +
                   Listed(DevicesFor(System, Side == 0, HostApi));
        }
    }
    return Choice;
}

} // namespace tandemo
