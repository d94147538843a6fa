// SPDX-License-Identifier: MIT

#pragma once

// The report of --list: every host API and every device, as text or JSON.

#include <ostream>

#include "library/AudioSystem.h"
#include "text/JsonWriter.h"

namespace tandemo {

// Text: the library's version, then each host API with its devices under
// it, one line each, fields separated by TABs.
void WriteListText(const TAudioSystem& System, std::ostream& Out);
void WriteListJson(const TAudioSystem& System, std::ostream& Out);

// The members every JSON document of the program starts with: "version",
// the program's, and "portaudio", the library's version text and number.
void WriteVersionMembers(TJsonWriter& Json, const TAudioSystem& System);

} // namespace tandemo
