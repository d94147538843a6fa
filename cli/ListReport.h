// SPDX-License-Identifier: MIT

#pragma once

// The report of --list: every host API and every device, as text or JSON.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "library/AudioSystem.h"
#include "run/SetUpProbe.h"
#include "text/JsonWriter.h"

namespace tandemo {

// What a device accepts (--list --formats), asked as each device is
// written, so that a terminal shows the list as it goes.
using TAcceptsProbe = std::function<TDeviceAccepts(const TDeviceFacts&)>;

// Text: the library's version, then each host API with its devices under
// it, one line each, fields separated by TABs; with Accepts, under each
// device a line for each side with what it accepts.
void WriteListText(const TAudioSystem& System, std::ostream& Out,
                   const TAcceptsProbe& Accepts = {});
// JSON; with Accepts, "accepts" in each device.
void WriteListJson(const TAudioSystem& System, std::ostream& Out,
                   const TAcceptsProbe& Accepts = {});

// The channel counts compactly: "1-8", "1, 2, 4-6".
[[nodiscard]] std::string ChannelRanges(const std::vector<int>& Counts);

// The members every JSON document of the program starts with: "version",
// the program's, and "portaudio", the library's version text and number.
void WriteVersionMembers(TJsonWriter& Json, const TAudioSystem& System);

} // namespace tandemo
