// SPDX-License-Identifier: MIT

#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "realtime/Realtime.h"

// One test configuration: the buffer layout and channel counts a stream is
// opened with. The GUI thread writes it only while no stream runs; the audio
// callback reads it through the stream's user data.
struct TDuplexSetup {
    bool InputNonInterleaved = false;
    bool OutputNonInterleaved = false;
    std::int32_t InputChannels = 0;
    std::int32_t OutputChannels = 0;
    std::int32_t FramesPerCallback = 0;
};

// The stream time of the most recent callback, handed from the audio thread
// to the clock display. One writer, one reader, no lock: the whole state is
// one 64-bit word, so a read yields either "no time yet" or one published time,
// never parts of two.
class TStreamClock {
public:
    // Sets the clock to "no time yet".
    void Clear() TANDEMO_NONBLOCKING { Bits.store(NoTimeYet, std::memory_order_relaxed); }

    // Publishes a stream time in seconds. Called on the audio thread.
    void Publish(double Seconds) TANDEMO_NONBLOCKING;

    // The last published time, or nothing when there is no time yet.
    std::optional<double> Read() const;

private:
    // A quiet NaN with a payload that neither arithmetic nor any audio
    // library produces; it stands for "no time yet". A published NaN with
    // this very pattern would read as "no time yet", which the display
    // treats the same way as any other NaN: it leaves its caption alone.
    static constexpr std::uint64_t NoTimeYet = 0x7FF8'6E6F'7469'6D65ULL;

    std::atomic<std::uint64_t> Bits{NoTimeYet};
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
                  "the stream clock must be lock-free on this platform");
};

extern TStreamClock StreamClock;
