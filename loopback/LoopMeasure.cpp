// SPDX-License-Identifier: MIT

#include "LoopMeasure.h"

namespace tandemo {

TLoopMeasure::TLoopMeasure(TLoopSignal Signal, double SampleRate, double Seconds)
    : Recorder(Signal, SampleRate, Seconds)
{
}

void TLoopMeasure::Restart(const TDuplexSetup& Setup)
{
    Recorder.Restart(Setup);
}

void* TLoopMeasure::CallbackData()
{
    return &Recorder;
}

void TLoopMeasure::Poll() {}

TLoopResult TLoopMeasure::Finish()
{
    return AnalyseLoop(Recorder.Recording());
}

} // namespace tandemo
