// SPDX-License-Identifier: MIT

#pragma once

// The choice of a host API and two devices from what the user typed.

#include <optional>
#include <string>
#include <variant>

#include "library/AudioSystem.h"

namespace tandemo {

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

} // namespace tandemo
