// SPDX-License-Identifier: MIT

#pragma once

// The signals a loopback measurement plays, as functions of format, channel
// and frame so that the player and the analysis compute the same sample
// without sharing a buffer.

#include <cstdint>
#include <string>

#include "loopback/SampleFormat.h"
#include "realtime/Realtime.h"

namespace tandemo {

// The most channels a loop plays and records: a stream with more carries
// silence on its output channels past these, and the inputs past them are
// not recorded.
constexpr int MaxLoopChannels = 8;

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

// The pattern sequence of 32-bit floats: sample Frame of Channel as a bit
// pattern. Most samples are finite floats in [2, 4) whose mantissa spells
// channel (bits 20-22) and frame (bits 0-19); every eighth frame carries one
// of the values a copy through floating-point registers could change
// (negative zero, denormals, infinities, signalling and quiet NaNs with
// payloads), at a different place in their round on each channel. No sample
// is positive zero, so silence is never mistaken for the sequence.
std::uint32_t SequenceSample(int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING;

// The pattern sequence in Format, as the sample's bits in the low bits of
// the word. Float32 is the sequence above. In the integer formats the top
// 13 bits of an ordinary sample spell the channel and, over two frames, the
// frame: an even frame (a positive sample) half of its pair number, the odd
// frame after it (negative) the other half; the bits below them are a guard
// whose top bit is set, so that a sample a conversion has moved by a few
// steps still spells its place. Every eighth frame carries one of the
// format's edges (the most negative and most positive values, -1, +1,
// alternating bits). No sample is zero.
std::uint32_t SequenceSample(TSampleFormat Format, int Channel,
                             std::uint32_t Frame) TANDEMO_NONBLOCKING;

// Frames after which the pattern sequence in Format spells the same frames
// again, less one: the longest delay it tells.
[[nodiscard]] std::uint32_t SequencePeriodMask(TSampleFormat Format);
// How far an integer sample may have moved from the one sent (in steps of
// the format) and still spell its place; 0 for floats.
[[nodiscard]] std::int64_t SequenceTolerance(TSampleFormat Format);

// Sample Frame of Channel of the noise, as a float.
float NoiseSample(int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING;

// Sample Frame of Channel of Signal as a 32-bit float bit pattern.
std::uint32_t SentSample(TLoopSignal Signal, int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING;
// The same in Format: the noise as the nearest sample of the format.
std::uint32_t SentSample(TLoopSignal Signal, TSampleFormat Format, int Channel,
                         std::uint32_t Frame) TANDEMO_NONBLOCKING;

// Where the float pattern sequence spells its frame number (bits 0-19) and
// channel (bits 20-22) in an ordinary sample. A sample that is no ordinary
// one of the sequence yields false.
bool DecodeSequenceSample(std::uint32_t Bits, int& Channel, std::uint32_t& FrameLowBits);
constexpr std::uint32_t SequenceFrameMask = 0xF'FFFFu;

// Where an integer pattern sample of Format at an even frame and the one
// after it spell their channel and the even frame's low bits (within
// SequencePeriodMask). False when the two are no such pair.
bool DecodeSequencePair(TSampleFormat Format, std::uint32_t Even, std::uint32_t Odd, int& Channel,
                        std::uint32_t& FrameLowBits);

// The special patterns the float sequence contains, in hexadecimal and
// separated by spaces.
std::string SpecialPatternsText();

} // namespace tandemo
