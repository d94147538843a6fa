// SPDX-License-Identifier: MIT

#pragma once

// What a device, or a pair of them, accepts: the library's format check
// asked about one set-up after another, on the library thread. Every
// question is bounded as a stream call is, and a whole probe by a bound of
// its own, so that a device that takes seconds for each answer cannot hold
// a check or a list for minutes; a probe cut short says so.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <portaudio.h>

#include "library/AudioSystem.h"
#include "library/LibraryThread.h"
#include "loopback/SampleFormat.h"
#include "run/Refusal.h"
#include "run/StreamRun.h"
#include "Tandemomain/TestPlan.h"

namespace tandemo {

// What finding the refused part of a set-up may take in all.
inline constexpr std::chrono::milliseconds RefusalProbeBound{10000};
// What the list may take to probe one device, and all of them.
inline constexpr std::chrono::milliseconds DeviceProbeBound{10000};
inline constexpr std::chrono::milliseconds ListProbeBound{60000};

// The rates the list asks each device about, in Hz.
inline constexpr double StandardRates[] = {8000.0,  11025.0, 16000.0, 22050.0,  32000.0, 44100.0,
                                           48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
// The most channels the list asks a side about: an ALSA plugin device
// offers far more than any stream runs.
inline constexpr int MostProbedChannels = 64;

// What a probe may still spend. A question is asked only while its whole
// bound fits in what is left, so that the probe never runs past its own
// bound; once one is not asked, or one does not return, the probe is cut
// short and asks nothing more.
class TProbeBudget {
public:
    // Stop, when given, is asked before each question: true cuts the probe
    // short (a signal that ends the program).
    explicit TProbeBudget(std::chrono::milliseconds Total,
                          std::chrono::milliseconds QuestionBound = StreamCallBound,
                          std::function<bool()> Stop = {});

    // A budget for a part of this one's (one device of a list): at most
    // Total, and no more than is left here.
    [[nodiscard]] TProbeBudget Part(std::chrono::milliseconds Total) const;

    // True when one more question fits; false, cutting the probe short,
    // when it does not.
    [[nodiscard]] bool Fits();
    void CutShort() { Cut = true; }
    [[nodiscard]] bool WasCutShort() const { return Cut; }
    [[nodiscard]] double SpentSeconds() const;
    [[nodiscard]] std::chrono::milliseconds QuestionBound() const { return Bound; }

private:
    std::chrono::steady_clock::time_point Began;
    std::chrono::steady_clock::time_point Deadline;
    std::chrono::milliseconds Bound;
    std::function<bool()> Stop;
    bool Cut = false;
};

// The format check's answer: its code, the library's text for it, and the
// host's own text when it reported a host error.
struct TFormatAnswer {
    PaError Code = paNoError;
    std::string ErrorText;
    std::string HostErrorText;

    [[nodiscard]] bool Accepted() const { return Code == paFormatIsSupported; }
};

// Asks the library whether it takes these sides (either may be null) at
// Rate. Nothing when the budget has no room for the question or it did not
// return within its bound; the budget is then cut short.
[[nodiscard]] std::optional<TFormatAnswer> AskFormat(TLibraryThread& Library, TProbeBudget& Budget,
                                                     const PaStreamParameters* Input,
                                                     const PaStreamParameters* Output, double Rate);

// Which part of a refused configuration the library refused: the devices'
// default rate with the rest unchanged, then float32, then channel counts
// within the devices' own, then their default low latency; the first
// change it takes names the part. Refused is the run's outcome of Request.
[[nodiscard]] TRefusal FindRefusedPart(const TAudioSystem& System, const TRunRequest& Request,
                                       const TRunOutcome& Refused, TProbeBudget& Budget,
                                       TLibraryThread& Library = AudioLibrary());

// What one side of a device takes on its own: each part the list of what
// the library accepted of what was asked, nothing for a part the probe did
// not finish.
struct TSideAccepts {
    std::optional<std::vector<double>> Rates;
    std::optional<std::vector<int>> Channels;
    std::optional<std::vector<TSampleFormat>> Formats;
    // Channel counts asked, from 1 up: the device's maximum, or
    // MostProbedChannels when it has more.
    int ChannelsAsked = 0;
    // Why the first part that took nothing took nothing: the library's
    // answer to its last question.
    std::optional<TFormatAnswer> Refusal;
};

struct TDeviceAccepts {
    // Nothing for a side the device does not have.
    std::optional<TSideAccepts> Input;
    std::optional<TSideAccepts> Output;
    bool CutShort = false;
    double Seconds = 0.0;
};

// Which standard rates, channel counts and formats each side of Device
// takes, each side on its own: channels at its default rate in float32,
// then formats and rates with the fewest channels it took.
[[nodiscard]] TDeviceAccepts ProbeDevice(const TDeviceFacts& Device, TProbeBudget& Budget,
                                         TLibraryThread& Library = AudioLibrary());

} // namespace tandemo
