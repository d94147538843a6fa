// SPDX-License-Identifier: MIT

#pragma once

// The audio libraries' held messages as a failure of the command-line face
// carries them.

#include <ostream>
#include <string>

#include "cli/CommandLineFace.h"
#include "text/JsonWriter.h"

namespace tandemo {

// After a failure, on the real standard error: why no device was found,
// when none was and the messages tell, and the telling lines of the host
// API the check ran on. Nothing when the face passed or nothing was held.
void WriteChatterText(const TFaceResult& Result, std::ostream& Err);

// The member "library_messages" of a report: the telling lines of HostApi
// when the check failed, else an empty list.
void WriteChatterJson(bool Failed, const std::string& HostApi, TJsonWriter& Json);

} // namespace tandemo
