// SPDX-License-Identifier: MIT

#pragma once

// The test's own JACK clients around a running stream: a feeder that plays
// the program's sequence of 32-bit sample patterns into the stream's input
// ports, and a recorder that takes down what comes out of its output ports,
// each through the program's own loop recorder. They are two clients so that
// the graph feeder -> stream -> recorder has no cycle. Their process
// callbacks only copy into and out of buffers allocated before the clients
// start, and hand over progress through atomics.

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "loopback/LoopRecorder.h"
#include "realtime/Realtime.h"

// Channels of the test's clients, each way: the two of the window's streams.
constexpr int StreamChannels = 2;

class TLoopClient {
public:
    virtual ~TLoopClient();
    TLoopClient(const TLoopClient&) = delete;
    TLoopClient& operator=(const TLoopClient&) = delete;

    // Full port names, one per channel.
    std::vector<std::string> PortNames() const;
    jack_client_t* Handle() const { return Client; }
    // Deactivates and closes the client: its callback does not run any more.
    void Close();
    bool Open() const { return Client != nullptr; }
    std::string Failure() const { return Reason; }

protected:
    TLoopClient(const std::string& Name, bool Outputs);
    virtual void Process(jack_nframes_t Frames) = 0;
    static int ProcessThunk(jack_nframes_t Frames, void* Self);

    jack_client_t* Client = nullptr;
    jack_port_t* Ports[StreamChannels] = {};
    std::string Reason;
};

class TRecorder;

// Plays silence until started, then Length frames of the sequence, then
// silence.
class TFeeder : public TLoopClient {
public:
    TFeeder(const std::string& Name, std::uint32_t Length);
    ~TFeeder() override;

    // The sequence starts with the first period in which Recorder has
    // started. The recorder must listen downstream of the feeder: then
    // within a period it runs after the feeder, and the frames it has
    // recorded when the feeder starts say where in its recording sequence
    // frame 0 went in.
    void Begin(const TRecorder& Recorder) { Paced.store(&Recorder, std::memory_order_release); }
    bool Finished() const { return Done.load(std::memory_order_acquire); }
    // The recorder's frame count at the period that carried sequence frame 0.
    std::uint32_t StartIndex() const { return Start.load(std::memory_order_acquire); }

private:
    void Process(jack_nframes_t Frames) override;
    tandemo::TLoopRecorder Player;
    std::atomic<const TRecorder*> Paced{nullptr};
    std::atomic<bool> Started{false};
    std::atomic<bool> Done{false};
    std::atomic<std::uint32_t> Start{0};
};

// Takes down Capacity frames per channel from the period after Begin on.
class TRecorder : public TLoopClient {
public:
    TRecorder(const std::string& Name, std::uint32_t Capacity);
    ~TRecorder() override;

    void Begin() { Requested.store(true, std::memory_order_release); }
    bool HasStarted() const TANDEMO_NONBLOCKING { return Started.load(std::memory_order_acquire); }
    bool Full() const { return Taken.Full(); }
    std::uint32_t Recorded() const TANDEMO_NONBLOCKING { return Taken.Recorded(); }
    // Periods whose server frame time did not follow on from the one before:
    // the dummy backend's late wake-ups, which skip frame time but no audio.
    std::uint32_t Skips() const { return Skipped.load(std::memory_order_acquire); }
    // What was recorded; read after Close.
    tandemo::TLoopRecording Recording() const { return Taken.Recording(); }

private:
    void Process(jack_nframes_t Frames) override;
    tandemo::TLoopRecorder Taken;
    std::atomic<bool> Requested{false};
    std::atomic<bool> Started{false};
    std::atomic<std::uint32_t> Skipped{0};
    jack_nframes_t Expected = 0;
};

// The connections of the port named Port, by name.
std::vector<std::string> ConnectionsOf(jack_client_t* Client, const std::string& Port);
