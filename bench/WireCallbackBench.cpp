// SPDX-License-Identifier: MIT

// The wire callback against a plain memcpy of the bytes it moves, in every
// buffer layout and channel pairing the program can meet. Each case records
// how many bytes one call moves, so the report can put the callback next to
// the memcpy of exactly that many bytes from the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Tandemomain/SharedState.h"
#include "Tandemomain/WireCallback.h"

namespace {

constexpr std::size_t SampleBytes = 4;

// One side's storage in either layout: one block of interleaved frames, or
// one block per channel and the table of pointers PortAudio hands over.
struct TSide {
    std::vector<std::vector<float>> Blocks;
    std::vector<void*> Table;
    bool NonInterleaved;

    TSide(bool NonInterleaved_, int Channels, std::size_t Frames) : NonInterleaved(NonInterleaved_)
    {
        const std::size_t Count = NonInterleaved ? std::size_t(Channels) : 1;
        const std::size_t Samples = NonInterleaved ? Frames : Frames * std::size_t(Channels);
        for (std::size_t B = 0; B < Count; ++B) {
            Blocks.emplace_back(Samples, 0.5f + float(B));
            Table.push_back(Blocks.back().data());
        }
    }
    void* Argument() { return NonInterleaved ? static_cast<void*>(Table.data()) : Table[0]; }
};

// Bytes one call moves: every pass copies one channel of Frames samples, and
// there are as many passes as the larger side has channels.
std::size_t BytesMoved(int Ins, int Outs, std::size_t Frames)
{
    return std::size_t(std::max(Ins, Outs)) * Frames * SampleBytes;
}

void BenchWire(benchmark::State& State, int Ins, int Outs, bool InNon, bool OutNon,
               std::size_t Frames)
{
    TSide In(InNon, Ins, Frames);
    TSide Out(OutNon, Outs, Frames);
    TDuplexSetup Setup;
    Setup.InputNonInterleaved = InNon;
    Setup.OutputNonInterleaved = OutNon;
    Setup.InputChannels = Ins;
    Setup.OutputChannels = Outs;
    Setup.FramesPerCallback = int(Frames);
    PaStreamCallbackTimeInfo Time{0.0, 0.0, 0.0};
    void* Input = In.Argument();
    void* Output = Out.Argument();
    for (auto _ : State) {
        benchmark::DoNotOptimize(Input);
        benchmark::DoNotOptimize(Output);
        WireCallback(Input, Output, Frames, &Time, 0, &Setup);
        benchmark::ClobberMemory();
        Time.currentTime += 1.0;
    }
    State.counters["bytes"] = double(BytesMoved(Ins, Outs, Frames));
    State.counters["frames"] = double(Frames);
}

void BenchMemcpy(benchmark::State& State, std::size_t Bytes)
{
    std::vector<std::byte> From(Bytes, std::byte{0x3F});
    std::vector<std::byte> To(Bytes);
    std::byte* Source = From.data();
    std::byte* Target = To.data();
    for (auto _ : State) {
        benchmark::DoNotOptimize(Source);
        benchmark::DoNotOptimize(Target);
        std::memcpy(Target, Source, Bytes);
        benchmark::ClobberMemory();
    }
    State.counters["bytes"] = double(Bytes);
}

std::string LayoutName(const char* Side, int Channels, bool NonInterleaved)
{
    return std::to_string(Channels) + Side + (NonInterleaved ? "_non" : "_int");
}

// Every layout at every buffer size, 2 in / 2 out, then 1 -> 2 and 2 -> 1;
// one memcpy per distinct byte count.
const int Registered = [] {
    struct TPairing {
        int Ins;
        int Outs;
    };
    const TPairing Pairings[] = {{2, 2}, {1, 2}, {2, 1}};
    const std::size_t FrameCounts[] = {64, 256, 1024};
    std::vector<std::size_t> Sizes;
    for (const TPairing& P : Pairings)
        for (bool InNon : {false, true})
            for (bool OutNon : {false, true})
                for (std::size_t Frames : FrameCounts) {
                    const std::string Name = "WireCallback/" + LayoutName("in", P.Ins, InNon) +
                                             "/" + LayoutName("out", P.Outs, OutNon) + "/" +
                                             std::to_string(Frames);
                    benchmark::RegisterBenchmark(Name.c_str(), BenchWire, P.Ins, P.Outs, InNon,
                                                 OutNon, Frames);
                    const std::size_t Bytes = BytesMoved(P.Ins, P.Outs, Frames);
                    if (std::find(Sizes.begin(), Sizes.end(), Bytes) == Sizes.end())
                        Sizes.push_back(Bytes);
                }
    for (std::size_t Bytes : Sizes)
        benchmark::RegisterBenchmark(("Memcpy/" + std::to_string(Bytes)).c_str(), BenchMemcpy,
                                     Bytes);
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
