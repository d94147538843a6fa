// SPDX-License-Identifier: MIT

#pragma once

// The lines of a Test's log, without Qt: what the window appends to its log
// and the command-line check prints.

#include <string>
#include <vector>

using TLines = std::vector<std::string>;

// The line that closes a block: 47 hyphens.
extern const char* const RuleText;

// "PA version text:", "PA version int:" and the rule line.
TLines VersionLines(const std::string& VersionText, int Version);
// The selection part of the settings block: host API, input and output
// device, the rule line and an empty line.
TLines SelectionLines(int HostApi, int InputDevice, int OutputDevice);
// The lines a Test press starts with: the two devices, the rule line and an
// empty line.
TLines TestHeaderLines(int InputDevice, int OutputDevice);
// An empty line, the error banner, the code and the library's text for it.
TLines ErrorBlockLines(int Code, const std::string& Text);
// An empty line and the completion line.
TLines CompletionLines();
