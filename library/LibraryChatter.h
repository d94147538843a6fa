// SPDX-License-Identifier: MIT

#pragma once

// The audio libraries' own messages on standard error. ALSA, JACK and
// PortAudio write dozens of lines there while they look for devices and
// servers, most of them about devices this machine does not have; they
// bury the program's answer. Held back, they go to an unnamed file, and the
// lines that say something are handed out with a failure they explain.

#include <string>
#include <vector>

namespace tandemo {

// From now on, what anything writes on standard error (descriptor 2) goes
// to the held file; the program's own complaints go to RealStandardError().
// A crash still shows the held lines on the real standard error. False, and
// nothing changed, when the file cannot be made.
bool HoldLibraryChatter();

// Standard error as the program started with it: descriptor 2 itself when
// nothing is held.
int RealStandardError();

// The held lines that say something about a failure, once each, the
// latest last, at most Max: the libraries' listing of configurations and
// devices this machine lacks is left out.
std::vector<std::string> TellingChatter(std::size_t Max = 12);

// Every held line, as written.
std::vector<std::string> HeldChatter();

// Why the libraries found no device, as far as their messages tell: one
// sentence for each cause they name (no JACK server running, no sound card
// for ALSA, no PulseAudio or PipeWire server answering).
std::vector<std::string> ChatterCauses(const std::vector<std::string>& Lines);

// The lines a failure carries, filtered as TellingChatter is.
std::vector<std::string> TellingLines(const std::vector<std::string>& Lines, std::size_t Max = 12);

} // namespace tandemo
