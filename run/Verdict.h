// SPDX-License-Identifier: MIT

#pragma once

// Whether a configuration worked, decided once for every face: the window's
// log, the check's text and its JSON only present it.

#include <optional>
#include <string>
#include <vector>

#include "run/Refusal.h"
#include "run/StreamRun.h"
#include "Tandemomain/TestPlan.h"

namespace tandemo {

struct TJudging {
    // The run played a loop signal; Exact asks for it bit for bit.
    bool Loopback = false;
    bool Exact = false;
    // The input and output are different devices, which may run on clocks
    // of their own.
    bool SeparateDevices = false;
    // What answers for the stream's audio, as a fault names it (see
    // ServerOf): "the JACK server", "the ALSA device or its server".
    std::string Server = "its device or server";
    // The stream of an earlier configuration died or stalled, and none has
    // run since: its number. A format check, open or start that then fails
    // failed because that server is gone, whatever the library says.
    std::optional<int> DiedIn;
    // How its faults name it: "configuration 0", "step 3".
    std::string DiedInName;
    // That was found: the configuration is not run.
    bool ServerGone = false;
    // Which part of a refused configuration the library refused, where a
    // probe found out (the check's, never the window's): the refusal's
    // fault says it instead of the library's words alone.
    std::optional<TRefusal> Refusal;
};

struct TVerdict {
    // The stream ran to the end with callbacks throughout, no error, no
    // stall and no audio lost (with a loop: none lost, inserted or, when
    // exact, changed once the loop first brought the signal back).
    bool Worked = false;
    // Why it did not, each naming its cause, most telling first.
    std::vector<std::string> Faults;
    // A stable code for each fault, in the same order, for scripts to match
    // beside its text: "library_busy", "server_gone", "unsupported",
    // "library_hung", "stalled", "died", "dropped", "<stage>_failed"
    // ("open_failed" …), "no_callback", "crawled", "lost_audio",
    // "separate_clocks", "nothing_recorded" and the loop's "loop_…" codes
    // (CodedLoopFaults).
    std::vector<std::string> FaultCodes;
    // What a listener should know though the stream worked: an input that
    // heard only silence.
    std::vector<std::string> Notes;
    // Every input channel stayed below the silence floor.
    bool SilentInput = false;
    // The stream died or stalled: its server or device may be gone.
    bool Died = false;
    // The configuration failed because the server or device of one that
    // died before it is gone: later configurations cannot run on it.
    bool ServerGone = false;
};

// Input peaks below this, in dBFS, are silence.
inline constexpr double SilenceFloorDb = -90.0;

// Seconds of a stream after its start-up over which its status flags and
// the audio it carried are judged, and a loop is found and followed: 344
// callbacks of 64 frames, and more than two periods of the longest buffer
// an audio server uses (8192 frames, 0.19 s at 44100 Hz).
inline constexpr double JudgedSeconds = 0.5;
// The shortest hold that can be judged: the start-up, in which a healthy
// stream may still raise flags and deliver audio late, and the time after
// it. A check is never shorter; a window's stream held shorter is not judged
// by the audio it carried.
inline constexpr double LeastJudgedSeconds = StartupSeconds + JudgedSeconds;

// A stream that carried less than this share of the time it was held, in
// frames over held seconds times the rate, lost audio: its device or server
// did not keep time, or the program was held up. Healthy streams carry
// their time, a little more when they run on from the end of the hold until
// they are stopped, a little less when a loaded machine makes the server
// late; measured over 2 s on the tests' private servers, on two cores under
// a load of 13:
//   JACK, dummy backend, periods of 256 and 1024 frames: 1.004 to 1.022
//   JACK, period of 64 frames, late with xruns: 0.951 to 0.996
//   PipeWire through ALSA's "pipewire" device, quantum 256 or its own:
//   0.932 to 0.996
// Streams that lost time: one the program was stopped in for 1.2 s of 3 s
// carried 0.61, one on ALSA's "jack" device 0.62, and PipeWire forced to a
// 1024-frame quantum under 64-frame buffers 0.003 to 0.02; a server stopped
// 120 ms in every 220 ms leaves about 0.45. The bound lies between,
// far enough below the healthy ones that a loaded machine does not cross it.
inline constexpr double LeastCarriedShare = 0.8;

[[nodiscard]] TVerdict Judge(const TRunOutcome& Outcome, const TJudging& Judging);

// How a fault names what answers for a stream of the host API named
// HostApi: "the JACK server" for JACK, else "the <host API> device or its
// server".
[[nodiscard]] std::string ServerOf(const std::string& HostApi);

// "input overflow", "output underflow" …, by TStatusFlag.
[[nodiscard]] const char* StatusFlagName(int Kind);

} // namespace tandemo
