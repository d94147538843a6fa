// SPDX-License-Identifier: MIT

#pragma once

// A loop on the tests' private PipeWire server: what a stream plays to the
// null sink comes back on the null source it records from. The sink's
// monitor ports are linked to the source's input ports (pw-link), so the
// ALSA "pipewire" device, whose streams the session manager links to those
// two defaults, is a loopback for `tandemo --check --loopback`.
//
// The graph's quantum is left to the streams: PipeWire runs it at the
// smallest latency its nodes ask for within clock.min-quantum and
// clock.max-quantum, and an ALSA stream through the pipewire plugin asks for
// its own period (node.latency = period/rate). So the quantum, and with it
// the delay, follows the stream's buffer size. Make() widens that range
// (32 to 8192 frames by default) and clears a forced quantum.
//
// What a duplex stream on the ALSA "pipewire" device at the device's default
// low latency met on a loaded two-core machine at 44100 Hz (the quantum read
// with Quantum(), the delay of a pulse, several streams each):
//
//   frames a buffer   quantum   delay in frames
//     32                128       768 to 1024
//     64                128       512 to 896
//     128               128       640
//     256               256       768
//     512               512       1536
//     1024              1024      2048 to 4096, mostly 3072
//     2048              2048      4096 to 6144
//     4096              4096      12288
//
// PortAudio's ALSA host API gives a buffer below 128 frames a 128-frame
// period, so up to 256 frames the delay stays at 512 to 1024 frames; from
// 512 on it is two to three buffers. Within one stream it stays put (a
// pulse every 0.7 s comes back after the same delay, now and then one
// quantum off); from one stream to the next it moves by a few quanta at
// small buffers, as the plugin's ring buffers happen to fill at the start.
// A sweep that wants to see the delay grow compares 512 frames or more with
// 128 or less.
//
// ForceQuantum fixes the quantum for every stream (clock.force-quantum), as
// a user's setting would. The program's own 64-frame check (its buffer of
// 384 frames) measured 320 to 640 frames at a forced 64, 384 to 900 at 128
// and 256, 1024 at 512, and nothing came back at 1024: a quantum larger
// than a stream's ALSA buffer starves it.
//
//   TPipeWireServer Server;
//   ASSERT_TRUE(Server.Start()) << Server.Failure();
//   TPipeWireLoop Loop(Server);
//   ASSERT_TRUE(Loop.Make()) << Loop.Failure();
//   // tandemo --check --loopback --host-api ALSA --input pipewire
//   //   --output pipewire now measures the loop's delay.

#include <string>

#include "pipewire/PipeWireServer.h"

class TPipeWireLoop {
public:
    explicit TPipeWireLoop(const TPipeWireServer& Server);

    // Links the sink's monitor to the source, channel by channel, and lets
    // the streams set the quantum between MinQuantum and MaxQuantum frames
    // (PipeWire keeps it a power of two). False, with the reason in
    // Failure(), when a link or a setting is refused (10 s at most each).
    [[nodiscard]] bool Make(int MinQuantum = 32, int MaxQuantum = 8192);
    // Runs the graph at Frames a quantum whatever the streams ask; 0 gives
    // the choice back to them.
    [[nodiscard]] bool ForceQuantum(int Frames);
    // The graph's quantum in frames while something plays or records: the
    // length of the cycles pw-profiler reports over a second (the one
    // most of them have), converted at the server's rate. 0, with the
    // reason in Failure(), when no cycle ran.
    [[nodiscard]] int Quantum();
    std::string Failure() const { return Reason; }

private:
    [[nodiscard]] bool Set(const std::string& Key, int Value);

    const TPipeWireServer& Server;
    std::string Reason;
};
