// SPDX-License-Identifier: MIT

// A loopback measurement of a whole run as the program makes it, at full
// speed: the loop callback plays and records 64 frames a call through a
// loop made here (512 frames late, 64 frames dropped or repeated once a minute), the
// run's poll hands the ring's new frames to the analysis every 35 calls,
// and the result is read at the end. Prints the CPU time per second of
// audio against a plain pass over as many samples in the same run, and the
// process' peak resident memory before the measurement was made and after
// it ran, so that memory and speed can be read for any --seconds.
//
//     loop_measure_probe SECONDS noise|patterns

#include <sys/resource.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "loopback/LoopCallback.h"
#include "loopback/LoopMeasure.h"

using namespace tandemo;

namespace {

constexpr double Rate = 44100.0;
constexpr unsigned long Frames = 64;
constexpr std::size_t LoopDelay = 512;

double CpuSeconds()
{
    timespec Now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
}

// The process' peak resident set so far, in kB.
long PeakKb()
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmHWM:", 0) == 0)
            return std::strtol(Line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

int main(int Argc, char** Argv)
{
    if (Argc != 3) {
        std::fprintf(stderr, "usage: loop_measure_probe SECONDS noise|patterns\n");
        return 2;
    }
    const double Seconds = std::strtod(Argv[1], nullptr);
    const TLoopSignal Signal =
        std::string(Argv[2]) == "patterns" ? TLoopSignal::Patterns : TLoopSignal::Noise;
    const unsigned long Calls = (unsigned long)(Seconds * Rate) / Frames;
    const long Before = PeakKb();

    const double Start = CpuSeconds();
    TLoopMeasure Measure(Signal, TSampleFormat::Float32, Rate, double(Calls * Frames) / Rate);
    TDuplexSetup Setup;
    Setup.InputNonInterleaved = Setup.OutputNonInterleaved = true;
    Setup.InputChannels = Setup.OutputChannels = 2;
    Setup.FramesPerCallback = int(Frames);
    Measure.Restart(Setup);
    // The loop: what was played, LoopDelay frames (and later fewer) back.
    std::vector<float> Wire[2] = {std::vector<float>(1 << 16), std::vector<float>(1 << 16)};
    std::uint64_t Played = 0, Heard = 0;
    std::vector<float> In[2] = {std::vector<float>(Frames), std::vector<float>(Frames)};
    std::vector<float> Out[2] = {std::vector<float>(Frames), std::vector<float>(Frames)};
    void* InTable[2] = {In[0].data(), In[1].data()};
    void* OutTable[2] = {Out[0].data(), Out[1].data()};
    const unsigned long Minute = (unsigned long)(60.0 * Rate) / Frames;
    for (unsigned long Call = 0; Call < Calls; ++Call) {
        for (int C = 0; C < 2; ++C)
            for (unsigned long F = 0; F < Frames; ++F) {
                const std::uint64_t Now = Call * Frames + F;
                // Frame Now of the recording carries played frame Heard.
                In[C][F] = Now >= LoopDelay ? Wire[C][(Heard + F) & 0xFFFF] : 0.0f;
            }
        if (Call * Frames >= LoopDelay)
            Heard += Frames;
        // Once a minute the loop drops a call's worth, or (every other
        // minute) plays one again.
        if (Call % Minute == Minute / 2)
            Heard = (Call / Minute) % 2 == 0 ? Heard + Frames : Heard - Frames;
        LoopCallback(InTable, OutTable, Frames, nullptr, 0, Measure.CallbackData());
        for (int C = 0; C < 2; ++C)
            for (unsigned long F = 0; F < Frames; ++F)
                Wire[C][(Played + F) & 0xFFFF] = Out[C][F];
        Played += Frames;
        if (Call % 35 == 0)
            Measure.Poll();
    }
    const TLoopResult Result = Measure.Finish();
    const double Measured = CpuSeconds() - Start;

    // The plain pass: as many recorded samples read once as floats and
    // summed, from the loop's own buffer.
    const double PlainStart = CpuSeconds();
    float Sum = 0.0f;
    for (unsigned long Call = 0; Call < Calls; ++Call)
        for (int C = 0; C < 2; ++C) {
            const float* From = Wire[C].data() + ((Call * Frames) & 0xFFFF);
            for (unsigned long F = 0; F < Frames; ++F)
                Sum += From[F];
        }
    const double Plain = CpuSeconds() - PlainStart;

    const double Audio = double(Calls * Frames) / Rate;
    std::printf("audio_seconds=%.0f cpu_seconds=%.3f realtime_x=%.0f plain_cpu_seconds=%.4f "
                "ratio_to_plain=%.0f peak_rss_before_kb=%ld peak_rss_kb=%ld delay=%lld "
                "lost=%lld lost_stretches=%lld inserted=%lld unread=%lld sum=%g\n",
                Audio, Measured, Audio / Measured, Plain, Measured / Plain, Before, PeakKb(),
                (long long)Result.DelayFrames().value_or(-1), (long long)Result.LostFrames,
                (long long)Result.LostStretches, (long long)Result.InsertedFrames,
                (long long)Result.UnreadFrames, double(Sum));
    return 0;
}
