// SPDX-License-Identifier: MIT

#include "loopback/LoopTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tandemo {

// Gathers per-channel frame counts, delay ranges and level sums into equal bins, and turns them
// into drawable points on request. Add spreads each range over the bins it touches, first calling
// Widen until the range's end fits. Because sums are kept rather than levels, merging bins is
// plain addition, and Points divides only at the end. A frame count of zero marks a bin's delay
// range as unset.
TLoopTimeline::TLoopTimeline(std::size_t Points) : Bins(Points) {}

void TLoopTimeline::Restart()
{
    std::fill(Bins.begin(), Bins.end(), TBin{});
    BinFrames = 1024;
}

void TLoopTimeline::Widen()
{
    for (std::size_t I = 0; I < Bins.size(); ++I) {
        TBin Merged;
        for (std::size_t J = 2 * I; J < std::min(2 * I + 2, Bins.size()); ++J)
            for (int K = 0; K < MaxLoopChannels; ++K) {
                const TBin& Bin = Bins[J];
                // An unset delay range holds zeros, which would drag the merged minimum down to 0.
                if (Bin.Frames[K] == 0)
                    continue;
                Merged.DelayMin[K] = Merged.Frames[K] == 0
                                         ? Bin.DelayMin[K]
                                         : std::min(Merged.DelayMin[K], Bin.DelayMin[K]);
                Merged.DelayMax[K] = Merged.Frames[K] == 0
                                         ? Bin.DelayMax[K]
                                         : std::max(Merged.DelayMax[K], Bin.DelayMax[K]);
                Merged.Frames[K] += Bin.Frames[K];
                Merged.Cross[K] += Bin.Cross[K];
                Merged.Power[K] += Bin.Power[K];
            }
        Bins[I] = Merged;
    }
    BinFrames *= 2;
}

void TLoopTimeline::Add(int C, std::int64_t From, std::int64_t To, std::int64_t Delay, double Cross,
                        double Power)
{
    while (To > std::int64_t(Bins.size()) * BinFrames)
        Widen();
    // The level is spread over the stretch's points by their share of it.
    for (std::int64_t F = From; F < To;) {
        const std::int64_t Index = F / BinFrames;
        const std::int64_t Next = std::min(To, (Index + 1) * BinFrames);
        // With 1024-frame bins, the range 1000 to 1100 puts 24 frames (0.24) in bin 0 and 76
        // (0.76) in bin 1.
        const double Share = double(Next - F) / double(To - From);
        TBin& Bin = Bins[std::size_t(Index)];
        Bin.DelayMin[C] = Bin.Frames[C] == 0 ? Delay : std::min(Bin.DelayMin[C], Delay);
        Bin.DelayMax[C] = Bin.Frames[C] == 0 ? Delay : std::max(Bin.DelayMax[C], Delay);
        Bin.Frames[C] += Next - F;
        Bin.Cross[C] += Cross * Share;
        Bin.Power[C] += Power * Share;
        F = Next;
    }
}

std::vector<TLoopPoint> TLoopTimeline::Points(std::int64_t Frames) const
{
    std::vector<TLoopPoint> Points;
    for (std::size_t I = 0; I < Bins.size() && std::int64_t(I) * BinFrames < Frames; ++I) {
        const TBin& Bin = Bins[I];
        TLoopPoint Point;
        Point.From = std::int64_t(I) * BinFrames;
        // The last point is cut at the recording's end: 2500 frames give lengths 1024, 1024 and
        // 452.
        Point.Frames = std::min(BinFrames, Frames - Point.From);
        for (int C = 0; C < MaxLoopChannels; ++C) {
            Point.DelayMin[C] = Bin.DelayMin[C];
            Point.DelayMax[C] = Bin.DelayMax[C];
            // Cross over Power is the least-squares gain; its sign is dropped below, so 0.5 and
            // -0.5 both read about -6 dB.
            const double Gain = Bin.Power[C] > 0.0 ? Bin.Cross[C] / Bin.Power[C] : 0.0;
            Point.LevelDb[C] = Bin.Frames[C] > 0 && Gain != 0.0
                                   ? 20.0 * std::log10(std::abs(Gain))
                                   : std::numeric_limits<double>::quiet_NaN();
        }
        Points.push_back(Point);
    }
    return Points;
}

} // namespace tandemo
