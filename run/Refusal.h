// SPDX-License-Identifier: MIT

#pragma once

// A set-up the library's format check refused, and which part of it was
// refused: what the devices offer in that part's place and the option that
// asks for it. Found by a probe (run/SetUpProbe.h); here only what it found
// and the words a fault says it in.

#include <string>
#include <vector>

#include <portaudio.h>

#include "loopback/SampleFormat.h"
#include "run/StreamChoice.h"

namespace tandemo {

enum class TRefusedPart { Rate, Channels, Format, Latency, Unknown };

// "rate", "channels", "format", "latency" or "unknown".
[[nodiscard]] const char* RefusedPartName(TRefusedPart Part);

// One side's device as a fault names it: "input device 0 (system)".
struct TRefusedDevice {
    int Index = -1;
    std::string Name;
    int MaxChannels = 0;
};

struct TRefusal {
    // The first part refused, and every part the library took the set-up
    // only with changed (the rate and the channels, when it ran at neither
    // the rate nor the channel count asked); one Unknown when none.
    TRefusedPart Part = TRefusedPart::Unknown;
    std::vector<TRefusedPart> Parts = {TRefusedPart::Unknown};

    // The refused set-up.
    double Rate = 0.0;
    TSampleFormat Format = TSampleFormat::Float32;
    int InputChannels = 0;
    int OutputChannels = 0;
    TSuggestedLatency Latency;
    TRefusedDevice Input;
    TRefusedDevice Output;

    // The format check's own answer: its code, the library's text and the
    // host's where it gave one.
    PaError Code = paNoError;
    std::string ErrorText;
    std::string HostErrorText;

    // What the library took with that part changed and the rest as asked:
    // the rate, and whether it is the devices' default one (what --rate
    // device asks for); the channel counts; every one of the four formats
    // it took.
    double OfferedRate = 0.0;
    bool OfferedRateIsDefault = false;
    int OfferedInputChannels = 0;
    int OfferedOutputChannels = 0;
    std::vector<TSampleFormat> OfferedFormats;

    // The changes asked about, in words ("the rate 48000 Hz"), for a
    // fault that found no part the library takes changed.
    std::vector<std::string> Tried;
    // The probe ran out of its bound, or a question did not return, before
    // it found the part.
    bool CutShort = false;
    double Seconds = 0.0;
};

// The fault's sentence: which part the library refused, what the devices
// offer, the option that would fit, and the library's own words at the end:
// "the library refused 44100 Hz: device 0 (system) runs at 48000 Hz (its
// default rate); try --rate 48000 or --rate device; it said: Invalid sample
// rate (-9997)".
[[nodiscard]] std::string RefusalFault(const TRefusal& Refusal);

// The options that ask for what the devices offer ("--rate 48000 or --rate
// device", "--rate 48000 --channels 2,1"); empty when the part is unknown.
[[nodiscard]] std::string RefusalTry(const TRefusal& Refusal);

} // namespace tandemo
