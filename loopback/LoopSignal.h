// SPDX-License-Identifier: MIT

#pragma once

// The signals a loopback measurement plays, as functions of channel and frame
// so that the player and the analysis compute the same sample without
// sharing a buffer.

#include <cstdint>
#include <string>

#include "realtime/Realtime.h"

namespace tandemo {

// The two channels the loop plays and records.
constexpr int LoopChannels = 2;

enum class TLoopSignal {
    // Wide-band pseudo-random noise at -20 dBFS, a different sequence on each
    // channel: safe for speakers and ears, and found again by correlation
    // after an analogue path has changed every value.
    Noise,
    // Full-scale sample patterns that spell channel and frame: for digital
    // and virtual loops, where every sample must come back bit for bit.
    Patterns,
};

// The noise's amplitude: every sample is +NoiseAmplitude or -NoiseAmplitude,
// so peak and RMS level are both -20 dBFS.
constexpr float NoiseAmplitude = 0.1f;

// The pattern sequence: sample Frame of Channel as a bit pattern. Most samples
// are finite floats in [2, 4) whose bits spell channel and frame; every
// eighth frame carries one of the values a copy through floating-point
// registers could change (negative zero, denormals, infinities, signalling
// and quiet NaNs with payloads), again different for each channel. No sample
// is positive zero, so silence is never mistaken for the sequence.
std::uint32_t SequenceSample(int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING;

// Sample Frame of Channel of the noise, as a float.
float NoiseSample(int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING;

// Sample Frame of Channel of Signal as a bit pattern.
std::uint32_t SentSample(TLoopSignal Signal, int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING;

// Where the pattern sequence spells its frame number (bits 0-21) and
// channel (bit 22) in an ordinary sample. A sample that is no ordinary one of
// the sequence yields false.
bool DecodeSequenceSample(std::uint32_t Bits, int& Channel, std::uint32_t& FrameLowBits);
constexpr std::uint32_t SequenceFrameMask = 0x3F'FFFFu;

// The special patterns the sequence contains, in hexadecimal and separated
// by spaces.
std::string SpecialPatternsText();

} // namespace tandemo
