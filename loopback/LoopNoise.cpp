// SPDX-License-Identifier: MIT

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "loopback/LoopAnalysisParts.h"

namespace tandemo {

namespace {

// A recorded sample as a number the sums can take: any finite float,
// however loud (the sums are in double, where a float's square never
// overflows); an infinity or NaN is no signal.
double Value(std::uint32_t Bits)
{
    const float Sample = std::bit_cast<float>(Bits);
    return std::isfinite(Sample) ? double(Sample) : 0.0;
}

} // namespace

bool NoiseSilent(const TCarrier& Carrier, std::uint32_t Bits)
{
    return std::abs(Value(Bits)) < 0.25 * Carrier.Gain * NoiseAmplitude;
}

int NoiseScore(const TCarrier& Carrier, std::uint32_t Bits, std::int64_t Sent)
{
    // Through much noise the signal itself comes back quiet now and then:
    // only a clean loop's quiet samples are silence rather than signal.
    if (Sent < 0 || (Carrier.Found >= 0.9 && NoiseSilent(Carrier, Bits)))
        return -1;
    const double Played = NoiseSample(Carrier.From, std::uint32_t(Sent));
    return Value(Bits) * Carrier.Sign * Played > 0.0 ? 1 : -1;
}

double NoiseFit(const THistory& History, int Channel, const TCarrier& Carrier, std::int64_t Start,
                std::int64_t Length, std::int64_t Delay)
{
    if (Length <= 0 || Start - Delay < 0)
        return 0.0;
    double Cross = 0.0, Energy = 0.0;
    for (std::int64_t F = Start; F < Start + Length; ++F) {
        const double Got = Value(History.At(Channel, F));
        Cross += Got * NoiseSample(Carrier.From, std::uint32_t(F - Delay));
        Energy += Got * Got;
    }
    const double Played = double(Length) * NoiseAmplitude * NoiseAmplitude;
    return Energy > 0.0 ? Carrier.Sign * Cross / std::sqrt(Energy * Played) : 0.0;
}

TNoiseSearch::TNoiseSearch(std::uint32_t Window)
    : Half(Window), Size(2 * Window), Twiddles(Size / 2), Reversed(Size), Played(Size),
      Product(Size)
{
    for (std::uint32_t I = 0; I < Size / 2; ++I)
        Twiddles[I] = std::polar(1.0, -2.0 * std::numbers::pi * double(I) / double(Size));
    const int Bits = std::countr_zero(Size);
    for (std::uint32_t I = 0; I < Size; ++I) {
        std::uint32_t R = 0;
        for (int B = 0; B < Bits; ++B)
            R |= ((I >> B) & 1u) << (Bits - 1 - B);
        Reversed[I] = R;
    }
}

void TNoiseSearch::Restart(int Channels)
{
    for (int C = 0; C < MaxLoopChannels; ++C) {
        if (C >= Channels)
            Got[C] = {};
        else
            Got[C].resize(Size);
    }
}

void TNoiseSearch::Transform(std::vector<std::complex<double>>& Data, bool Inverse) const
{
    for (std::uint32_t I = 0; I < Size; ++I)
        if (I < Reversed[I])
            std::swap(Data[I], Data[Reversed[I]]);
    for (std::uint32_t Length = 2; Length <= Size; Length *= 2) {
        const std::uint32_t Step = Size / Length;
        for (std::uint32_t Start = 0; Start < Size; Start += Length)
            for (std::uint32_t K = 0; K < Length / 2; ++K) {
                const std::complex<double> W =
                    Inverse ? std::conj(Twiddles[K * Step]) : Twiddles[K * Step];
                const std::complex<double> Odd = W * Data[Start + K + Length / 2];
                Data[Start + K + Length / 2] = Data[Start + K] - Odd;
                Data[Start + K] += Odd;
            }
    }
}

double TNoiseSearch::TakeRecorded(const THistory& History, int C, std::int64_t Start,
                                  std::int64_t Length, double& Scale)
{
    // Scaled to unit level first, so that no loudness overflows the
    // transform.
    double Peak = 0.0;
    for (std::int64_t I = 0; I < Length; ++I)
        Peak = std::max(Peak, std::abs(Value(History.At(C, Start + I))));
    Scale = Peak > 0.0 ? 1.0 / Peak : 0.0;
    double Energy = 0.0;
    std::fill(Got[C].begin(), Got[C].end(), 0.0);
    for (std::int64_t I = 0; I < Length; ++I) {
        const double Sample = Value(History.At(C, Start + I)) * Scale;
        Got[C][std::size_t(I)] = Sample;
        Energy += Sample * Sample;
    }
    Transform(Got[C], false);
    return Energy;
}

void TNoiseSearch::Search(const THistory& History, std::int64_t Start, std::int64_t Length,
                          std::int64_t MinDelay, std::int64_t MaxDelay,
                          const bool Wanted[MaxLoopChannels], TFound Found[MaxLoopChannels])
{
    const int Channels = History.Channels;
    Length = std::min<std::int64_t>(Length, Half);
    // The deepest delay that meets played frames over half the stretch at
    // least.
    const std::int64_t Deepest = std::min(MaxDelay, Start + Length / 2);
    double Energy[MaxLoopChannels] = {};
    double Scale[MaxLoopChannels] = {};
    for (int C = 0; C < Channels; ++C) {
        Found[C] = TFound{};
        if (Wanted[C])
            Energy[C] = TakeRecorded(History, C, Start, Length, Scale[C]);
    }
    const double PlayedEnergy = double(Length) * NoiseAmplitude * NoiseAmplitude;
    const std::int64_t Shallowest = std::max<std::int64_t>(0, MinDelay);
    for (std::int64_t First = Shallowest; First <= Deepest; First += Half)
        for (int Pair = 0; 2 * Pair < Channels; ++Pair) {
            // Played frames from Base on meet delays First to First + Half -
            // 1; two played channels go through one transform, one as the
            // real part and one as the imaginary (none there for the last of
            // an odd count).
            const int Real = 2 * Pair, Imaginary = 2 * Pair + 1;
            const bool HasImaginary = Imaginary < Channels;
            const std::int64_t Base = Start - First - Half + 1;
            for (std::uint32_t J = 0; J < Size; ++J) {
                const std::int64_t Frame = Base + J;
                const bool Played_ = J + 1 < Size && Frame >= 0 && Frame < Start + Length;
                Played[J] =
                    Played_ ? std::complex<double>(
                                  NoiseSample(Real, std::uint32_t(Frame)),
                                  HasImaginary ? NoiseSample(Imaginary, std::uint32_t(Frame)) : 0.0)
                            : std::complex<double>(0.0, 0.0);
            }
            Transform(Played, false);
            SearchAgainst(First, Real, HasImaginary ? 2 : 1, Deepest, Shallowest, Wanted, Energy,
                          Scale, PlayedEnergy, Found);
        }
}

void TNoiseSearch::SearchAgainst(std::int64_t First, int FirstPlayed, int PlayedCount,
                                 std::int64_t Deepest, std::int64_t Shallowest,
                                 const bool Wanted[MaxLoopChannels], const double Energy[],
                                 const double Scale[], double PlayedEnergy,
                                 TFound Found[MaxLoopChannels])
{
    for (int C = 0; C < MaxLoopChannels; ++C) {
        if (!Wanted[C] || Energy[C] <= 0.0)
            continue;
        // The spectra of the two played channels apart, each against the
        // recorded one; both correlations are real, so they come back
        // from one inverse transform as its real and imaginary parts.
        for (std::uint32_t K = 0; K < Size; ++K) {
            const std::complex<double> Mirror = std::conj(Played[(Size - K) & (Size - 1)]);
            const std::complex<double> First_ = (Played[K] + Mirror) * 0.5;
            const std::complex<double> Second =
                (Played[K] - Mirror) * std::complex<double>(0.0, -0.5);
            const std::complex<double> Got_ = std::conj(Got[C][K]);
            Product[K] = Got_ * First_ + std::complex<double>(0.0, 1.0) * (Got_ * Second);
        }
        Transform(Product, true);
        const double Norm = double(Size) * std::sqrt(Energy[C] * PlayedEnergy);
        for (std::uint32_t M = 0; M < Half; ++M) {
            const std::int64_t Delay = First + Half - 1 - M;
            if (Delay > Deepest || Delay < Shallowest)
                continue;
            for (int Which = 0; Which < PlayedCount; ++Which) {
                const int From = FirstPlayed + Which;
                const double Cross = Which == 0 ? Product[M].real() : Product[M].imag();
                const double Correlation = Cross / Norm;
                if (std::abs(Correlation) > std::abs(Found[C].Correlation)) {
                    Found[C].From = From;
                    Found[C].Delay = Delay;
                    Found[C].Correlation = Correlation;
                    Found[C].Gain = Cross / double(Size) / Scale[C] / PlayedEnergy;
                }
            }
        }
    }
}

} // namespace tandemo
