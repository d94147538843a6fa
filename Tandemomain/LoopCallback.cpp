// SPDX-License-Identifier: MIT

#include "LoopCallback.h"

#include "LoopRecorder.h"
#include "SharedState.h"

int LoopCallback(const void* Input, void* Output, unsigned long FrameCount,
                 const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags,
                 void* UserData) TANDEMO_NONBLOCKING
{
    // The sign that the stream still runs, which the stall check watches.
    CallbackCount.Bump();
    if (TimeInfo != nullptr)
        StreamClock.Publish(TimeInfo->currentTime);
    else
        StreamClock.Clear();
    static_cast<TLoopRecorder*>(UserData)->Process(Input, Output, FrameCount);
    return paContinue;
}
