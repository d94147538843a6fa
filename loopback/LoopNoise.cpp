// SPDX-License-Identifier: MIT

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "LoopAnalysisParts.h"
#include "LoopWalk.h"

namespace tandemo {

namespace {

// Frames in the stretch the first search correlates over, and in the blocks
// the recording is then followed in.
constexpr std::int64_t SearchFrames = 4096;
// Frames over which every delay is first ranked, and how many of the best
// are weighed over SearchFrames: the signal's own delay stands out over the
// shorter stretch too, at a fourth of the cost.
constexpr std::int64_t RankFrames = 1024;
constexpr int Candidates = 8;
constexpr std::int64_t BlockFrames = 256;
// Precision with which the edges of a stretch that came back are found: at
// best EdgeFrames, and coarser, up to EdgeFramesMost, for a signal that
// came back faint in noise.
constexpr std::int64_t EdgeFrames = 32;
constexpr std::int64_t EdgeFramesMost = 2048;
// How far the delay may jump from one block to the next and still be
// followed: a lost or inserted stretch of up to this many frames.
constexpr std::int64_t JumpFrames = 2048;
// Correlation (-1 to 1) above which a recorded channel counts as carrying a
// played one. Two unrelated noise sequences over SearchFrames stay far below.
constexpr double CarriesAt = 0.3;
// A block is the signal when it correlates at least this share of the
// correlation the first search found.
constexpr double BlockShare = 0.5;

double Dot(const float* A, const float* B, std::int64_t Frames)
{
    double Sum = 0.0;
    // Blocks of float sums, added up in double: fast and exact enough.
    for (std::int64_t Start = 0; Start < Frames; Start += 1024) {
        const std::int64_t End = std::min(Frames, Start + 1024);
        float Part = 0.0f;
#pragma omp simd reduction(+ : Part)
        for (std::int64_t I = Start; I < End; ++I)
            Part += A[I] * B[I];
        Sum += double(Part);
    }
    return Sum;
}

struct TNoiseSearch {
    std::vector<float> Got[LoopChannels];  // recorded, non-finite values as 0
    std::vector<float> Sent[LoopChannels]; // played
    std::int64_t Frames = 0;
    int Returning[LoopChannels] = {};
    int Count = 0;
    std::int64_t Offset[LoopChannels] = {}; // delay beyond the first returning channel's
    int From[LoopChannels] = {};
    double Sign[LoopChannels] = {}; // +1, or -1 for a loop that inverts
    double Gain[LoopChannels] = {}; // what the loop does to the level

    // A returning channel holds next to nothing in recorded frames
    // [Start, Start + Length): a hundredth of the energy it should have.
    bool Hushed(std::int64_t Start, std::int64_t Length) const
    {
        for (int I = 0; I < Count; ++I) {
            const int C = Returning[I];
            const float* G = Got[C].data() + Start;
            const double Expected =
                Gain[C] * Gain[C] * double(Length) * NoiseAmplitude * NoiseAmplitude;
            if (Dot(G, G, Length) < Expected / 100.0)
                return true;
        }
        return false;
    }

    // Energy of recorded frames [Start, Start + Length) of the returning
    // channels.
    double Energy(std::int64_t Start, std::int64_t Length) const
    {
        double Sum = 0.0;
        for (int I = 0; I < Count; ++I) {
            const float* G = Got[Returning[I]].data() + Start;
            Sum += Dot(G, G, Length);
        }
        return Sum;
    }

    // Correlation of recorded frames [Start, Start + Length) of the
    // returning channels, of energy GotEnergy, with the played ones Delay
    // frames earlier. Every played sample has the same magnitude, so their
    // energy needs no sum.
    double Correlation(std::int64_t Start, std::int64_t Length, std::int64_t Delay,
                       double GotEnergy) const
    {
        double Cross = 0.0;
        for (int I = 0; I < Count; ++I) {
            const int C = Returning[I];
            const std::int64_t Played = Start - Delay - Offset[C];
            if (Played < 0 || Played + Length > Frames)
                return 0.0;
            Cross += Sign[C] * Dot(Got[C].data() + Start, Sent[From[C]].data() + Played, Length);
        }
        const double SentEnergy = double(Count) * double(Length) * NoiseAmplitude * NoiseAmplitude;
        return GotEnergy > 0.0 ? Cross / std::sqrt(GotEnergy * SentEnergy) : 0.0;
    }
};

} // namespace

void FindNoise(const TLoopRecording& Recording, std::uint32_t MaxDelay, TLoopResult& Result)
{
    TNoiseSearch Search;
    const std::int64_t Frames = Recording.Frames();
    Search.Frames = Frames;
    for (int C = 0; C < LoopChannels; ++C) {
        Search.Got[C].resize(std::size_t(Frames));
        Search.Sent[C].resize(std::size_t(Frames));
        for (std::int64_t F = 0; F < Frames; ++F) {
            const float Value = std::bit_cast<float>(Recording.Samples[C][std::size_t(F)]);
            Search.Got[C][std::size_t(F)] = std::isfinite(Value) ? Value : 0.0f;
            Search.Sent[C][std::size_t(F)] = NoiseSample(C, std::uint32_t(F));
        }
    }

    // Where the signal starts to come back: the first block with a fair
    // share of the loudest block's energy.
    std::vector<double> Energy;
    for (std::int64_t Start = 0; Start < Frames; Start += BlockFrames) {
        const std::int64_t Length = std::min(BlockFrames, Frames - Start);
        double Sum = 0.0;
        for (const std::vector<float>& Channel : Search.Got)
            Sum += Dot(Channel.data() + Start, Channel.data() + Start, Length);
        Energy.push_back(Sum / double(Length));
    }
    const double Loudest = Energy.empty() ? 0.0 : *std::max_element(Energy.begin(), Energy.end());
    if (Loudest <= 0.0)
        return;
    const std::int64_t Onset =
        (std::find_if(Energy.begin(), Energy.end(), [&](double E) { return E > Loudest / 100.0; }) -
         Energy.begin()) *
        BlockFrames;

    // The first search: each recorded channel against each played one, over
    // every delay, on one stretch just after the onset. A short stretch
    // ranks every delay; the few best are then weighed on the whole one.
    // The stretch starts no earlier than the longest delay searched, so that
    // every delay has played frames to meet; in a loop that hisses before
    // the signal arrives, the onset says nothing about the delay.
    std::int64_t WindowStart =
        std::min(std::max<std::int64_t>(Onset + BlockFrames, MaxDelay), Frames - SearchFrames);
    if (WindowStart < Onset)
        WindowStart = std::min(Onset + BlockFrames, Frames);
    if (Frames - WindowStart < BlockFrames)
        WindowStart = Onset;
    const std::int64_t Window = std::min(SearchFrames, Frames - WindowStart);
    const std::int64_t Short = std::min(RankFrames, Window);
    const std::int64_t Deepest = std::min<std::int64_t>(MaxDelay, WindowStart);
    double Best[LoopChannels] = {};
    for (int C = 0; C < LoopChannels; ++C) {
        const float* G = Search.Got[C].data() + WindowStart;
        const double GotEnergy = Dot(G, G, Window);
        if (GotEnergy <= 0.0)
            continue;
        struct TCandidate {
            double Rank = 0.0;
            int From = 0;
            std::int64_t Delay = 0;
        };
        TCandidate Ranked[Candidates] = {};
        for (int K = 0; K < LoopChannels; ++K)
            for (std::int64_t Delay = 0; Delay <= Deepest; ++Delay) {
                const double Rank =
                    std::abs(Dot(G, Search.Sent[K].data() + WindowStart - Delay, Short));
                TCandidate* Weakest = std::min_element(
                    std::begin(Ranked), std::end(Ranked),
                    [](const TCandidate& A, const TCandidate& B) { return A.Rank < B.Rank; });
                if (Rank > Weakest->Rank)
                    *Weakest = {Rank, K, Delay};
            }
        const double Norm = std::sqrt(GotEnergy * double(Window)) * NoiseAmplitude;
        for (const TCandidate& Candidate : Ranked) {
            if (Candidate.Rank <= 0.0)
                continue;
            const double Cross =
                Dot(G, Search.Sent[Candidate.From].data() + WindowStart - Candidate.Delay, Window) /
                Norm;
            if (std::abs(Cross) > std::abs(Best[C])) {
                Best[C] = Cross;
                TLoopChannel& Channel = Result.Channels[C];
                Channel.From = Candidate.From;
                Channel.DelayFrames = Candidate.Delay;
                // The gain that best maps the played onto the recorded.
                const double Gain =
                    Cross * std::sqrt(GotEnergy) / (std::sqrt(double(Window)) * NoiseAmplitude);
                Channel.LevelDb = 20.0 * std::log10(std::abs(Gain));
            }
        }
        if (std::abs(Best[C]) < CarriesAt)
            Result.Channels[C] = TLoopChannel{};
    }

    for (int C = 0; C < LoopChannels; ++C)
        if (Result.Channels[C].From >= 0) {
            Search.Returning[Search.Count++] = C;
            Search.From[C] = Result.Channels[C].From;
            Search.Sign[C] = Best[C] < 0.0 ? -1.0 : 1.0;
            Search.Gain[C] = std::pow(10.0, Result.Channels[C].LevelDb / 20.0);
        }
    if (Search.Count == 0)
        return;
    const int First = Search.Returning[0];
    for (int I = 0; I < Search.Count; ++I)
        Search.Offset[Search.Returning[I]] =
            Result.Channels[Search.Returning[I]].DelayFrames - Result.Channels[First].DelayFrames;
    double Expected = 1.0;
    for (int I = 0; I < Search.Count; ++I)
        Expected = std::min(Expected, std::abs(Best[Search.Returning[I]]));
    const double Enough = BlockShare * Expected;
    // The shortest step over which the signal, as clean as it came back,
    // fits its delay six standard deviations clear of the threshold: the
    // correlation over N frames scatters by about sqrt((1 - r^2) / N).
    std::int64_t Edge = EdgeFrames;
    while (Edge < EdgeFramesMost &&
           double(Edge) * Expected * Expected * (1.0 - BlockShare) * (1.0 - BlockShare) <
               36.0 * (1.0 - Expected * Expected))
        Edge *= 2;
    const std::int64_t SpanFrames = std::max(BlockFrames, Edge);

    // Follow the recording block by block. A block that no longer fits the
    // delay is searched for near it; the edges of each stretch that came
    // back are then found to Edge frames.
    TLoopWalk Walk;
    std::int64_t Delay = Result.Channels[First].DelayFrames;
    std::int64_t Latest = 0; // the largest delay beyond the first channel's
    for (int I = 0; I < Search.Count; ++I)
        Latest = std::max(Latest, Search.Offset[Search.Returning[I]]);
    const auto Fits = [&](std::int64_t Start, std::int64_t Length) {
        return Length > 0 &&
               Search.Correlation(Start, Length, Delay, Search.Energy(Start, Length)) >= Enough;
    };
    // The edges of a stretch whose blocks fit: the first and last frames
    // that do, and then the frames around it that still do.
    const auto StartOf = [&](std::int64_t Start, std::int64_t End) {
        for (std::int64_t Step = std::min(Edge, End - Start); Step > 0 && !Fits(Start, Step);
             Step = std::min(Edge, End - Start))
            Start += Step;
        const std::int64_t Floor = std::max(Walk.LastRecorded + 1, Delay + Latest);
        for (std::int64_t Step = std::min(Edge, Start - Floor);
             Step > 0 && Fits(Start - Step, Step); Step = std::min(Edge, Start - Floor))
            Start -= Step;
        return Start;
    };
    const auto EndOf = [&](std::int64_t Start, std::int64_t End) {
        for (std::int64_t Step = std::min(Edge, End - Start); Step > 0 && !Fits(End - Step, Step);
             Step = std::min(Edge, End - Start))
            End -= Step;
        for (std::int64_t Step = std::min(Edge, Frames - End); Step > 0 && Fits(End, Step);
             Step = std::min(Edge, Frames - End))
            End += Step;
        return End;
    };
    std::int64_t RunStart = -1, RunEnd = -1; // the blocks of the stretch being followed
    std::int64_t PartFrames = 0, PartStretches = 0, PartEnd = -1;
    const auto Close = [&] {
        if (RunStart < 0)
            return;
        const std::int64_t Start = StartOf(RunStart, RunEnd);
        if (Start < RunEnd) {
            const std::int64_t End = EndOf(Start, RunEnd);
            Walk.Returned(Start, Start - Delay, End - Start);
        }
        RunStart = -1;
    };
    // Followed in steps of Edge frames: a lost block replaced by silence
    // leaves most of a longer step fitting.
    for (std::int64_t Start = 0; Start < Frames; Start += Edge) {
        const std::int64_t Length = std::min(Edge, Frames - Start);
        if (Start - Delay - Latest < 0)
            continue; // nothing played could have come back yet
        if (Fits(Start, Length)) {
            if (RunStart < 0)
                RunStart = Start;
            RunEnd = Start + Length;
            // Came back on some channels only: lost once, whichever channels
            // lost it.
            if (Search.Count > 1 && Search.Hushed(Start, Length)) {
                if (PartEnd != Start)
                    ++PartStretches;
                PartFrames += Length;
                PartEnd = Start + Length;
            }
            continue;
        }
        Close();
        if (Energy[std::size_t(Start / BlockFrames)] <= Loudest / 1000.0)
            continue; // silence
        // Did the delay jump? The nearest delay at which a block from here
        // on fits wins; its edge is then found to Edge frames.
        const std::int64_t Span = std::min(SpanFrames, Frames - Start);
        const double SpanEnergy = Search.Energy(Start, Span);
        const std::int64_t Was = Delay;
        bool Found = false;
        for (std::int64_t Step = 0; Step <= JumpFrames && !Found; ++Step)
            for (const std::int64_t Candidate : {Was - Step, Was + Step})
                if (Candidate >= 0 && Candidate + Latest <= Start &&
                    Search.Correlation(Start, Span, Candidate, SpanEnergy) >= Enough) {
                    Delay = Candidate;
                    Found = true;
                    break;
                }
        if (Found) {
            RunStart = Start;
            RunEnd = Start + Span;
        }
        // Searched once per block, not again for each step within it.
        Start += Span - Edge;
    }
    Close();
    Walk.End(Frames);
    Result.LostFrames = Walk.Lost + PartFrames;
    Result.LostStretches = Walk.LostStretches + PartStretches;
    Result.InsertedFrames = Walk.Inserted;
    Result.InsertedStretches = Walk.InsertedStretches;
    Result.Channels[First].DelayFrames = Walk.UsualDelay();
    for (int I = 1; I < Search.Count; ++I)
        Result.Channels[Search.Returning[I]].DelayFrames =
            Walk.UsualDelay() + Search.Offset[Search.Returning[I]];
}

} // namespace tandemo
