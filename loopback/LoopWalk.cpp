// SPDX-License-Identifier: MIT

#include "LoopWalk.h"

#include <algorithm>

namespace tandemo {

void TLoopWalk::Lose(std::int64_t Frames)
{
    if (Frames <= 0)
        return;
    Lost += Frames;
    ++LostStretches;
}

void TLoopWalk::Insert(std::int64_t Frames)
{
    if (Frames <= 0)
        return;
    Inserted += Frames;
    ++InsertedStretches;
}

void TLoopWalk::Returned(std::int64_t Recorded, std::int64_t Sent, std::int64_t Count,
                         std::int64_t Changed)
{
    if (Count <= 0)
        return;
    if (!Started) {
        // Every frame sent before the first one that came back is lost,
        // whether the loop was not closed yet or dropped it.
        Started = true;
        Lose(Sent - std::min(Changed, Sent));
    } else {
        // Between two stretches, Between recorded frames stand where Skipped
        // sent frames should be. Sent frames that did not come back are lost,
        // whatever stands in their place; recorded frames beyond them, and
        // frames that came back again, are inserted.
        const std::int64_t Between = Recorded - LastRecorded - 1;
        const std::int64_t Skipped = Sent - LastSent - 1;
        // A negative Skipped is frames that came back twice.
        Lose(Skipped - std::clamp(Changed, std::int64_t(0), std::max<std::int64_t>(Skipped, 0)));
        Insert(Between - Skipped);
    }
    LastRecorded = Recorded + Count - 1;
    LastSent = Sent + Count - 1;
    Delays[Recorded - Sent] += Count;
}

void TLoopWalk::End(std::int64_t Frames, std::int64_t Changed)
{
    // Had the loop gone on as it last did, every frame after the last
    // stretch would have come back.
    if (Started)
        Lose(Frames - 1 - LastRecorded - Changed);
}

std::int64_t TLoopWalk::UsualDelay() const
{
    std::int64_t Best = 0, Most = -1;
    for (const auto& [Delay, Count] : Delays)
        if (Count > Most) {
            Best = Delay;
            Most = Count;
        }
    return Best;
}

} // namespace tandemo
