// SPDX-License-Identifier: MIT

#pragma once

// The test's own JACK clients around a running stream: a feeder that plays
// a known sequence of 32-bit sample patterns into the stream's input ports,
// and a recorder that takes down what comes out of its output ports. They are
// two clients so that the graph feeder -> stream -> recorder has no cycle.
// Their process callbacks only copy into and out of buffers allocated before
// the clients start, and hand over progress through atomics.

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Realtime.h"

// The test sequence: sample Frame of Channel as a bit pattern. Most samples
// are finite floats in [2, 4) whose bits spell channel and frame; every
// eighth frame carries one of the values a copy through floating-point
// registers could change (negative zero, denormals, infinities, signalling
// and quiet NaNs with payloads), again different for each channel.
std::uint32_t SequenceSample(int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING;

// A sample pattern as eight hexadecimal digits.
std::string Hex(std::uint32_t Bits);
// The special patterns the sequence contains, in hexadecimal and separated
// by spaces, for the test output.
std::string SpecialPatternsText();

constexpr int LoopChannels = 2;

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
    jack_port_t* Ports[LoopChannels] = {};
    std::string Reason;
};

class TRecorder;

// Plays silence until started, then the sequence once, then silence.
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
    const std::uint32_t Length;
    std::uint32_t Position = 0;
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
    bool Full() const { return Recorded() >= Capacity; }
    std::uint32_t Recorded() const TANDEMO_NONBLOCKING
    {
        return Count.load(std::memory_order_acquire);
    }
    // Periods whose server frame time did not follow on from the one before:
    // the dummy backend's late wake-ups, which skip frame time but no audio.
    std::uint32_t Skips() const { return Skipped.load(std::memory_order_acquire); }
    // The recorded patterns of Channel; read after Close or once Full.
    const std::vector<std::uint32_t>& Samples(int Channel) const { return Taken[Channel]; }

private:
    void Process(jack_nframes_t Frames) override;
    const std::uint32_t Capacity;
    std::vector<std::uint32_t> Taken[LoopChannels];
    std::atomic<bool> Requested{false};
    std::atomic<bool> Started{false};
    std::atomic<std::uint32_t> Skipped{0};
    std::atomic<std::uint32_t> Count{0};
    jack_nframes_t Expected = 0;
};

// The connections of the port named Port, by name.
std::vector<std::string> ConnectionsOf(jack_client_t* Client, const std::string& Port);
