// SPDX-License-Identifier: MIT

#pragma once

// The audio libraries' held messages as a failure of the command-line face
// carries them.

#include <ostream>

#include "text/JsonWriter.h"

namespace tandemo {

// After a failure (ExitCode 1 or 2) on the real standard error: why no
// device was found, when the messages tell, and the telling lines. Nothing
// when the face passed or nothing was held.
void WriteChatterText(int ExitCode, std::ostream& Err);

// The member "library_messages" of a report: the telling lines when the
// check failed, else an empty list.
void WriteChatterJson(bool Failed, TJsonWriter& Json);

} // namespace tandemo
