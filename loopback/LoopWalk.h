// SPDX-License-Identifier: MIT

#pragma once

// The bookkeeping both loop analyses share: fed the stretches of the
// recording that came back as the signal, in order, it counts what went
// missing and what came in between, and which delay most frames had.

#include <cstdint>
#include <map>

namespace tandemo {

struct TLoopWalk {
    // Count frames from recording frame Recorded on came back as the signal's
    // frames from Sent on. Changed of the recorded frames since the last
    // stretch held something other than silence: where they stand in place
    // of sent frames, those came back changed rather than not at all.
    void Returned(std::int64_t Recorded, std::int64_t Sent, std::int64_t Count,
                  std::int64_t Changed = 0);
    // The recording ends before frame Frames: what should still have come
    // back went missing, or came back changed.
    void End(std::int64_t Frames, std::int64_t Changed = 0);

    bool Started = false;
    std::int64_t LastRecorded = -1; // the last frame of the last stretch
    std::int64_t LastSent = -1;
    std::int64_t Lost = 0;
    std::int64_t LostStretches = 0;
    std::int64_t Inserted = 0;
    std::int64_t InsertedStretches = 0;
    // Frames that came back, by delay.
    std::map<std::int64_t, std::int64_t> Delays;

    // The delay most frames came back with.
    std::int64_t UsualDelay() const;

private:
    void Lose(std::int64_t Frames);
    void Insert(std::int64_t Frames);
};

} // namespace tandemo
