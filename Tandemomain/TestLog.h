// SPDX-License-Identifier: MIT

#pragma once

// The fixed lines a Test writes to its log, as UTF-8 text, for every face of
// the program: the window appends them to its log box, the command line
// prints them. Numbers are plain decimal; "\t" is one TAB.

#include <cstdint>
#include <string>
#include <vector>

#include <portaudio.h>

#include "Tandemomain/SharedState.h"

namespace TestLog {

// The line that closes a block: 47 hyphens.
inline constexpr const char* RuleLine = "-----------------------------------------------";
inline constexpr const char* ConnectPrompt =
    "Please connect audio signal to input and listen for it on output !";
inline constexpr const char* GoOnPrompt = "go on ?";
inline constexpr const char* FormatRefusedLine = "requested format is not supported";
inline constexpr const char* CompletionLine = "** Full duplex sound test complete. **";
// Written instead of a Test while an earlier library call has still not
// returned: nothing can be opened until the program is restarted.
inline constexpr const char* LibraryBusyLine =
    "** The audio library is still busy: restart the program to test again **";

// The start of the settings block: the library's version text and number and
// a rule line.
std::vector<std::string> VersionLines(const char* VersionText, int Version);
// The rest of the settings block: the selected host API and devices, a rule
// line and an empty line.
std::vector<std::string> SelectionLines(int HostApi, PaDeviceIndex InputDevice,
                                        PaDeviceIndex OutputDevice);
// The lines a Test writes once the library is initialised: the two devices,
// a rule line and an empty line.
std::vector<std::string> HeaderLines(PaDeviceIndex InputDevice, PaDeviceIndex OutputDevice);
// "Configuration " and the configuration's number.
std::string ConfigurationLine(std::uint32_t Number);
// The five lines that describe a configuration before it runs.
std::vector<std::string> ParameterLines(const TDuplexSetup& Setup);
// The error block for Code: an empty line, the banner, the code and the
// library's text for it; and the host's own text for a host error, when the
// library gave one.
std::vector<std::string> ErrorLines(PaError Code, const std::string& HostErrorText = {});

} // namespace TestLog
