// SPDX-License-Identifier: MIT

// The real-time checks themselves: the callback and the clock publish carry
// the non-blocking mark in this build, the real callback runs clean in every
// layout, and a copy that allocates, locks or sleeps is stopped by the
// sanitizer with a report naming the call.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "rtsan/BrokenCallbacks.h"
#include "loopback/LoopCallback.h"
#include "loopback/LoopRecorder.h"
#include "run/CountingCallback.h"
#include "run/FormatWire.h"
#include "Tandemomain/SharedState.h"
#include "Tandemomain/WireCallback.h"

using namespace tandemo;

namespace {

// Dropping the mark from any of these would silently switch both checks off
// for it, so the build itself refuses.
using TNonblockingCallback = int(const void*, void*, unsigned long, const PaStreamCallbackTimeInfo*,
                                 PaStreamCallbackFlags, void*) [[clang::nonblocking]];
static_assert(std::is_same_v<decltype(WireCallback), TNonblockingCallback>,
              "WireCallback must be marked TANDEMO_NONBLOCKING");
static_assert(std::is_same_v<decltype(LoopCallback), TNonblockingCallback>,
              "LoopCallback must be marked TANDEMO_NONBLOCKING");
static_assert(std::is_same_v<decltype(CountingCallback), TNonblockingCallback>,
              "CountingCallback must be marked TANDEMO_NONBLOCKING");
static_assert(std::is_same_v<decltype(FormatWireCallback), TNonblockingCallback>,
              "FormatWireCallback must be marked TANDEMO_NONBLOCKING");
static_assert(std::is_same_v<decltype(&TStreamClock::Publish),
                             void (TStreamClock::*)(double) [[clang::nonblocking]]>,
              "TStreamClock::Publish must be marked TANDEMO_NONBLOCKING");
static_assert(
    std::is_same_v<decltype(&TStreamClock::Clear), void (TStreamClock::*)() [[clang::nonblocking]]>,
    "TStreamClock::Clear must be marked TANDEMO_NONBLOCKING");

// Buffers for 2 in / 2 out in any of the four layouts.
struct TBuffers {
    static constexpr unsigned long Frames = 64;
    std::vector<float> In = std::vector<float>(2 * Frames, 0.25f);
    std::vector<float> Out = std::vector<float>(2 * Frames, 0.0f);
    const void* InTable[2] = {In.data(), In.data() + Frames};
    void* OutTable[2] = {Out.data(), Out.data() + Frames};
    TDuplexSetup Setup;

    TBuffers(bool InNon, bool OutNon)
    {
        Setup.InputNonInterleaved = InNon;
        Setup.OutputNonInterleaved = OutNon;
        Setup.InputChannels = 2;
        Setup.OutputChannels = 2;
        Setup.FramesPerCallback = int(Frames);
    }
    const void* Input() const
    {
        return Setup.InputNonInterleaved ? (const void*)InTable : In.data();
    }
    void* Output() { return Setup.OutputNonInterleaved ? (void*)OutTable : Out.data(); }
};

int CallOnce(PaStreamCallback* Callback, bool InNon, bool OutNon, bool WithTime = true)
{
    TBuffers B(InNon, OutNon);
    PaStreamCallbackTimeInfo Time{1.0, 1.5, 1.25};
    return Callback(B.Input(), B.Output(), TBuffers::Frames, WithTime ? &Time : nullptr, 0,
                    &B.Setup);
}

TEST(RealtimeCallback, RealCallbackRunsCleanInEveryLayout)
{
    // Under the sanitizer any forbidden call would end the process here.
    for (bool InNon : {false, true})
        for (bool OutNon : {false, true})
            for (bool WithTime : {true, false})
                EXPECT_EQ(CallOnce(WireCallback, InNon, OutNon, WithTime), paContinue);
}

TEST(RealtimeCallback, LoopCallbackRunsCleanInEveryLayout)
{
    // Both signals in every format (the buffers are wide enough for the
    // widest), in every layout, past the end of the recording so that the
    // calls that only play silence run too.
    for (const TSampleFormat Format : SampleFormats)
        for (const TLoopSignal Signal : {TLoopSignal::Noise, TLoopSignal::Patterns}) {
            const TLoopFrames Length = FramesIn(44100.0, 2.5 * TBuffers::Frames / 44100.0);
            TLoopRecorder Recorder(Signal, Format, 44100.0, Length, Length);
            for (bool InNon : {false, true})
                for (bool OutNon : {false, true}) {
                    TBuffers B(InNon, OutNon);
                    Recorder.Restart(B.Setup);
                    PaStreamCallbackTimeInfo Time{1.0, 1.5, 1.25};
                    for (int Call = 0; Call < 4; ++Call)
                        EXPECT_EQ(LoopCallback(B.Input(), B.Output(), TBuffers::Frames,
                                               Call % 2 == 0 ? &Time : nullptr, 0, &Recorder),
                                  paContinue);
                    EXPECT_TRUE(Recorder.Full());
                }
        }
}

// The counting callback reads the steady clock on every call, for the
// intervals between calls: the sanitizer must let that pass.
TEST(RealtimeCallback, CountingCallbackTimesItsCallsClean)
{
    for (bool InNon : {false, true}) {
        TBuffers B(InNon, false);
        const auto Counts = std::make_unique<TStreamCounts>();
        Counts->Inner = WireCallback;
        Counts->InnerData = &B.Setup;
        Counts->InputNonInterleaved = InNon;
        Counts->InputChannels = 2;
        PaStreamCallbackTimeInfo Time{1.0, 1.5, 1.25};
        for (int Call = 0; Call < 4; ++Call)
            EXPECT_EQ(CountingCallback(B.Input(), B.Output(), TBuffers::Frames,
                                       Call % 2 == 0 ? &Time : nullptr, 0, Counts.get()),
                      paContinue);
        EXPECT_EQ(Counts->Intervals.Count(), 3u);
    }
}

// The copy of narrow samples and the peaks of every format: the buffers
// are float-sized, wide enough for any format's samples.
TEST(RealtimeCallback, EveryFormatIsCopiedAndCountedClean)
{
    for (const TSampleFormat Format : SampleFormats)
        for (bool InNon : {false, true})
            for (bool OutNon : {false, true}) {
                TBuffers B(InNon, OutNon);
                TFormatWire Wire{B.Setup, Format};
                const auto Counts = std::make_unique<TStreamCounts>();
                Counts->Inner = FormatWireCallback;
                Counts->InnerData = &Wire;
                Counts->InputNonInterleaved = InNon;
                Counts->InputChannels = 2;
                Counts->InputFormat = Format;
                PaStreamCallbackTimeInfo Time{1.0, 1.5, 1.25};
                EXPECT_EQ(CountingCallback(B.Input(), B.Output(), TBuffers::Frames, &Time, 0,
                                           Counts.get()),
                          paContinue);
            }
}

struct TBrokenCase {
    const char* Name;
    PaStreamCallback* Callback;
    const char* Report; // what the sanitizer's report must name
};

const TBrokenCase BrokenCases[] = {
    {"allocation", AllocatingCallback, "RealtimeSanitizer.*`malloc`"},
    {"lock", LockingCallback, "RealtimeSanitizer.*`pthread_mutex_lock`"},
    {"sleep", SleepingCallback, "RealtimeSanitizer.*`nanosleep`"},
};

TEST(RealtimeCallbackDeathTest, ForbiddenCallsAreCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const TBrokenCase& Case : BrokenCases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_DEATH(CallOnce(Case.Callback, true, false), Case.Report);
    }
}

} // namespace
