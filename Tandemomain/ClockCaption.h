// SPDX-License-Identifier: MIT

#pragma once

#include <optional>
#include <string>

// The clock display's text for a stream time in seconds: the time rounded
// to whole seconds (an exact half goes to the even neighbour), as
// hours:minutes:seconds without leading zeros and with hours never wrapped.
// Nothing for a time that is not a number or rounds outside 0 … 4294967295.
std::optional<std::string> ClockCaption(double Seconds);
