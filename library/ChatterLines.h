// SPDX-License-Identifier: MIT

#pragma once

// Reading the audio libraries' messages: which say something about a
// failure, which host API they come from, and what they tell about missing
// servers and cards.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tandemo {

// The lines a failure carries: each once, the latest occurrence counting,
// the latest last, at most Max; the libraries' listing of configurations
// and devices this machine lacks is left out.
std::vector<std::string> TellingLines(const std::vector<std::string>& Lines, std::size_t Max = 12);

// The lines that may concern a failure on the host API named HostApi (as
// the library names it): those of another host API are left out. A line's
// host API is told by plain marks: ALSA's own lines begin with "ALSA lib"
// (its PulseAudio and PipeWire plugins' too), PortAudio's name their host's
// source folder ("hostapi/alsa/", "hostapi/jack/", "hostapi/oss/"), and
// libjack's begin with "Jack", "jack server", "Cannot connect to server",
// "Cannot read socket", "CheckRes error" or "Could not read result". Lines
// with no mark stay; a host API with no mark of its own (or none) keeps
// every line.
std::vector<std::string> LinesOfHost(const std::vector<std::string>& Lines,
                                     std::string_view HostApi);

// Why the libraries found no device, as far as their messages tell: one
// sentence for each cause they name (no JACK server running, no sound card
// for ALSA, no PulseAudio or PipeWire server answering).
std::vector<std::string> ChatterCauses(const std::vector<std::string>& Lines);

} // namespace tandemo
