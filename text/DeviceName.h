// SPDX-License-Identifier: MIT

#pragma once

#include <string>

namespace tandemo {

// A device name as UTF-8. A name that is valid UTF-8 passes unchanged: so
// do names on Linux, and on Windows those of WASAPI and WDM-KS. Any other
// byte string is converted from the ANSI code page: on Windows the system's
// (MME and DirectSound names), elsewhere Windows-1252, the most common one,
// so that no name is ever shown as broken or dropped.
std::string DeviceNameToUtf8(const char* Name);

} // namespace tandemo
