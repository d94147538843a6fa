// SPDX-License-Identifier: MIT

// The loop analysis on two seconds of recorded audio at 44100 Hz, as a
// loopback check of two seconds hands it over, against a plain pass that
// reads every recorded sample once. Each case records the seconds of audio
// it analyses, so the report can give the analysis' CPU time per second of
// audio and its ratio to the plain pass of the same run.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "loopback/LoopAnalysis.h"

using namespace tandemo;

namespace {

constexpr double Rate = 44100.0;
constexpr double Seconds = 2.0;
constexpr std::int64_t Frames = std::int64_t(Rate * Seconds);

// From recorded frame From on, frames come back Delay frames late; a
// negative Delay is silence.
struct TPiece {
    std::int64_t From;
    std::int64_t Delay;
};

// Faint makes the path analogue: the noise comes back at -20 dB under
// hiss as loud as itself.
TLoopRecording Make(TLoopSignal Signal, const std::vector<TPiece>& Pieces, bool Faint = false)
{
    TLoopRecording Recording;
    Recording.Signal = Signal;
    Recording.SampleRate = Rate;
    std::mt19937 Random(16);
    std::normal_distribution<float> Hiss(0.0f, 0.01f);
    for (int C = 0; C < Recording.Channels; ++C)
        for (std::int64_t F = 0; F < Frames; ++F) {
            std::int64_t Delay = -1;
            for (const TPiece& Piece : Pieces)
                if (F >= Piece.From)
                    Delay = Piece.Delay;
            const bool Back = Delay >= 0 && F - Delay >= 0;
            const std::uint32_t Bits = Back ? SentSample(Signal, C, std::uint32_t(F - Delay)) : 0u;
            const float Heard = 0.1f * std::bit_cast<float>(Bits) + Hiss(Random);
            Recording.Samples[C].push_back(Faint ? std::bit_cast<std::uint32_t>(Heard) : Bits);
        }
    return Recording;
}

// What a loop can do to the signal: come back whole, close only after a
// second, or drop a block every quarter of a second (faint: the same,
// through an analogue path).
std::vector<TPiece> Path(const std::string& Name)
{
    if (Name == "late")
        return {{0, -1}, {44100, 512}};
    if (Name == "drops" || Name == "faint") {
        std::vector<TPiece> Pieces;
        for (std::int64_t Drop = 0; Drop < 8; ++Drop)
            Pieces.push_back({Drop * 11025, 512 + 64 * 8 - 64 * Drop});
        return Pieces;
    }
    return {{0, 512}};
}

void BenchAnalysis(benchmark::State& State, TLoopSignal Signal, const std::string& Name)
{
    const TLoopRecording Recording = Make(Signal, Path(Name), Name == "faint");
    for (auto _ : State) {
        TLoopResult Result = AnalyseLoop(Recording);
        benchmark::DoNotOptimize(Result);
    }
    const TLoopResult Result = AnalyseLoop(Recording);
    State.counters["audio_seconds"] = Seconds;
    State.counters["delay"] = double(Result.DelayFrames().value_or(-1));
    State.counters["lost"] = double(Result.LostFrames);
}

// Every recorded sample read once, as floats, and summed.
void BenchPlainPass(benchmark::State& State)
{
    const TLoopRecording Recording = Make(TLoopSignal::Noise, Path("clean"));
    for (auto _ : State) {
        float Sum = 0.0f;
        for (const std::vector<std::uint32_t>& Channel : Recording.Samples)
            for (const std::uint32_t Bits : Channel)
                Sum += std::bit_cast<float>(Bits);
        benchmark::DoNotOptimize(Sum);
    }
    State.counters["audio_seconds"] = Seconds;
}

const int Registered = [] {
    benchmark::RegisterBenchmark("PlainPass", BenchPlainPass);
    benchmark::RegisterBenchmark("Analysis/noise/faint", BenchAnalysis, TLoopSignal::Noise,
                                 std::string("faint"));
    for (const char* Name : {"clean", "late", "drops"}) {
        benchmark::RegisterBenchmark((std::string("Analysis/noise/") + Name).c_str(), BenchAnalysis,
                                     TLoopSignal::Noise, std::string(Name));
        benchmark::RegisterBenchmark((std::string("Analysis/patterns/") + Name).c_str(),
                                     BenchAnalysis, TLoopSignal::Patterns, std::string(Name));
    }
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
