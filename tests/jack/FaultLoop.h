// SPDX-License-Identifier: MIT

#pragma once

// A loop with known faults, for the tests: a JACK client of the test's own
// that sits between a program's output ports and its input ports and
// applies one chosen fault to what passes, with figures the test knows:
// an extra delay, one dropout or one insertion of silence, a turned
// polarity, a gain per channel, added noise, or a drift (a frame dropped
// at an even pace, as between two clocks). It follows the streams of the
// client named "PortAudio" as their ports appear: each new stream (each
// configuration of a check) gets the next fault of the list.

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct TFault {
    const char* Name = "";
    // Frames every frame is held back by, from the start.
    std::int64_t Delay = 0;
    // At frame At of the stream (counted from the first it passes), Drop
    // frames are skipped or Insert frames of silence put in.
    std::int64_t At = 0;
    std::int64_t Drop = 0;
    std::int64_t Insert = 0;
    // Every Every frames one frame is dropped, the first half way.
    std::int64_t Every = 0;
    double Gain[2] = {1.0, 1.0};
    // RMS of white noise added, 0 for none.
    double Noise = 0.0;
};

class TFaultLoop {
public:
    explicit TFaultLoop(std::vector<TFault> Faults);
    ~TFaultLoop();
    TFaultLoop(const TFaultLoop&) = delete;
    TFaultLoop& operator=(const TFaultLoop&) = delete;

    bool Open() const { return Client != nullptr; }
    // Puts itself between the ports of a stream that has appeared since the
    // last call, in place of the stream's connections to the server.
    void Poll();
    // Streams taken into the loop so far.
    int Streams() const { return Taken; }
    // Frames from a sample leaving this client's output to its arriving at
    // its input through a connection from one to the other, measured once
    // before any stream; nothing when none came back.
    std::int64_t Feedback() const { return FeedbackFrames; }

private:
    static int Process(jack_nframes_t Frames, void* Self);
    void Run(jack_nframes_t Frames);

    static constexpr std::int64_t Ring = 1 << 18;
    std::vector<TFault> Faults;
    jack_client_t* Client = nullptr;
    jack_port_t* In[2] = {};
    jack_port_t* Out[2] = {};
    std::set<std::string> Joined; // the stream inputs taken so far
    int Taken = 0;
    std::int64_t FeedbackFrames = -1;
    // The fault the callback applies: the index of the stream, -1 before the
    // first; and the feedback measurement's phase (1 armed, 2 sent, 3 back).
    std::atomic<int> Current{-1};
    std::atomic<int> Phase{0};
    std::atomic<std::int64_t> Back{0};
    // The callback's own state, reset with each stream.
    int Applied = -1;
    std::vector<float> Held[2];
    std::int64_t Written = 0;
    std::int64_t Read = 0;
    std::int64_t Passed = 0;
    std::int64_t Silence = 0;
    std::uint64_t Random = 1;
    static_assert(std::atomic<int>::is_always_lock_free);
    static_assert(std::atomic<std::int64_t>::is_always_lock_free);
};
