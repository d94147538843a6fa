// SPDX-License-Identifier: MIT

#pragma once

// The loop over the run for its picture: the recording cut into a fixed
// number of stretches of equal length, which double in length (merged in
// pairs) whenever the recording outgrows them, so that memory stays the
// same however long the run.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "loopback/LoopAnalysis.h"

namespace tandemo {

class TLoopTimeline {
public:
    explicit TLoopTimeline(std::size_t Points);

    void Restart();
    // Recorded frames [From, To) of channel C came back at Delay, with Cross
    // (the recorded samples times the played ones) and Power (the played
    // ones squared) summed over them.
    void Add(int C, std::int64_t From, std::int64_t To, std::int64_t Delay, double Cross,
             double Power);
    // The stretches over a recording of Frames frames.
    [[nodiscard]] std::vector<TLoopPoint> Points(std::int64_t Frames) const;

private:
    struct TBin {
        std::int64_t Frames[MaxLoopChannels] = {};
        std::int64_t DelayMin[MaxLoopChannels] = {};
        std::int64_t DelayMax[MaxLoopChannels] = {};
        double Cross[MaxLoopChannels] = {};
        double Power[MaxLoopChannels] = {};
    };
    // Twice as long a stretch per point, the points merged in pairs.
    void Widen();

    std::vector<TBin> Bins;
    std::int64_t BinFrames = 1024;
};

} // namespace tandemo
