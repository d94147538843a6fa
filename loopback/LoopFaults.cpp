// SPDX-License-Identifier: MIT

#include "LoopFaults.h"

namespace tandemo {

namespace {

std::string Count(std::int64_t Frames, const char* What, std::int64_t Stretches)
{
    return std::to_string(Frames) + (Frames == 1 ? " frame " : " frames ") + What + " in " +
           std::to_string(Stretches) + (Stretches == 1 ? " stretch" : " stretches");
}

} // namespace

std::vector<std::string> LoopFaults(const TLoopResult& Result, bool Exact)
{
    if (Result.NothingCameBack())
        return {"nothing came back"};
    std::vector<std::string> Faults;
    if (Result.ChannelsSwapped())
        Faults.push_back("the channels came back swapped");
    else if (Result.ChannelMissing())
        Faults.push_back("an output channel did not come back");
    if (Result.LostFrames > 0)
        Faults.push_back(Count(Result.LostFrames, "lost", Result.LostStretches));
    if (Result.InsertedFrames > 0)
        Faults.push_back(Count(Result.InsertedFrames, "inserted", Result.InsertedStretches));
    if (Exact && Result.ChangedFrames > 0)
        Faults.push_back("changed " + std::to_string(Result.ChangedFrames) +
                         (Result.ChangedFrames == 1 ? " frame" : " frames"));
    return Faults;
}

} // namespace tandemo
