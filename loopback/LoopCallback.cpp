// SPDX-License-Identifier: MIT

#include "loopback/LoopCallback.h"

#include "loopback/LoopRecorder.h"
#include "Tandemomain/WireCallback.h"

namespace tandemo {

// Bridges PortAudio's C callback to the recorder; the cast from UserData is unchecked, so it must
// be the very pointer TLoopMeasure::CallbackData returns for this stream.
int LoopCallback(const void* Input, void* Output, unsigned long FrameCount,
                 const PaStreamCallbackTimeInfo* TimeInfo, PaStreamCallbackFlags,
                 void* UserData) TANDEMO_NONBLOCKING
{
    MarkCallback(TimeInfo);
    static_cast<TLoopRecorder*>(UserData)->Process(Input, Output, FrameCount);
    return paContinue;
}

} // namespace tandemo
