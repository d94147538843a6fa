// SPDX-License-Identifier: MIT

#pragma once

// A virtual loop cable on a JACK server: the test's own client connects
// each PortAudio stream's output ports back to its input ports once the
// stream has started, output channel N to input channel N, in place of the
// stream's connections to the server's capture ports (which JACK would mix
// in). It also measures, on two ports of its own looped the same way,
// how many frames JACK itself takes to bring an output back to an input.

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

class TPortLoop {
public:
    TPortLoop();
    ~TPortLoop();
    TPortLoop(const TPortLoop&) = delete;
    TPortLoop& operator=(const TPortLoop&) = delete;

    bool Open() const { return Client != nullptr; }
    // Loops the stream ports that have appeared since the last call.
    void Poll();
    // Output-to-input connections made so far.
    int Loops() const { return int(Looped.size()); }
    // Frames from a sample leaving this client's output port to its arriving
    // at its input port, through a connection from one to the other; nothing
    // when no sample came back within Seconds.
    std::optional<std::int64_t> FeedbackDelay(double Seconds);

private:
    static int Process(jack_nframes_t Frames, void* Self);

    jack_client_t* Client = nullptr;
    jack_port_t* Out = nullptr;
    jack_port_t* In = nullptr;
    std::set<std::string> Looped; // the stream inputs connected so far
    // The measurement: 1 armed, 2 impulse sent at SentAt, 3 came back.
    std::atomic<int> Phase{0};
    std::atomic<std::int64_t> SentAt{0};
    std::atomic<std::int64_t> Delay{0};
};
