// SPDX-License-Identifier: MIT

// The counting callback's input peaks: every channel of the stream, in
// every sample format and input layout, the largest magnitude over all
// calls, digital silence as minus infinity.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "loopback/SampleFormat.h"
#include "run/CountingCallback.h"

using namespace tandemo;

namespace {

int Continue(const void*, void*, unsigned long, const PaStreamCallbackTimeInfo*,
             PaStreamCallbackFlags, void*) TANDEMO_NONBLOCKING
{
    return paContinue;
}

// One input buffer of Channels channels in a format and layout, written
// through the formats' own sample writer.
struct InputBuffer {
    TSampleFormat Format;
    bool NonInterleaved;
    int Channels;
    unsigned long Frames;
    std::vector<std::vector<std::byte>> Blocks;
    std::vector<void*> Table;

    InputBuffer(TSampleFormat Format_, bool NonInterleaved_, int Channels_, unsigned long Frames_)
        : Format(Format_), NonInterleaved(NonInterleaved_), Channels(Channels_), Frames(Frames_)
    {
        const std::size_t Bytes = BytesOf(Format);
        if (NonInterleaved)
            Blocks.assign(std::size_t(Channels), std::vector<std::byte>(Frames * Bytes));
        else
            Blocks.assign(1, std::vector<std::byte>(Frames * std::size_t(Channels) * Bytes));
        for (auto& Block : Blocks)
            Table.push_back(Block.data());
    }
    void Set(int Channel, unsigned long Frame, double Value)
    {
        const auto Cursor = SampleChannelOf(static_cast<std::byte*>(Argument()), NonInterleaved,
                                            Channels, Channel, Format);
        WriteSample(Format, Cursor.Start + Frame * Cursor.Stride, SampleBitsOf(Format, Value));
    }
    void* Argument() { return NonInterleaved ? static_cast<void*>(Table.data()) : Table[0]; }
};

// Channel C's loudest sample in a call, relative to full scale: halves
// down the channels, the sign alternating; the second call is louder on
// the even channels only.
double Loudest(int Channel, int Call)
{
    const double Level = std::ldexp(1.0, -(Channel % 12)) * (Channel % 2 == 0 ? -1.0 : 1.0);
    return Call == 1 && Channel % 2 == 0 ? Level : Level / 4.0;
}

TEST(CountingCallback, EveryInputChannelsPeakInEveryFormatAndLayout)
{
    constexpr unsigned long Frames = 16;
    for (const TSampleFormat Format : SampleFormats)
        for (const bool NonInterleaved : {false, true})
            for (const int Channels : {1, 5, MeasuredChannels}) {
                SCOPED_TRACE(testing::Message()
                             << FormatName(Format) << ", " << (NonInterleaved ? "non-" : "")
                             << "interleaved, " << Channels << " channels");
                // All but the last of several channels carry a signal.
                const int Sounding = Channels > 1 ? Channels - 1 : 1;
                TStreamCounts Counts;
                Counts.Inner = Continue;
                Counts.InputNonInterleaved = NonInterleaved;
                Counts.InputChannels = Channels;
                Counts.InputFormat = Format;
                for (int Call = 0; Call < 2; ++Call) {
                    InputBuffer In(Format, NonInterleaved, Channels, Frames);
                    // The loudest sample sits in a frame of its own per
                    // channel; the others are quieter.
                    for (int Ch = 0; Ch < Sounding; ++Ch) {
                        for (unsigned long F = 0; F < Frames; ++F)
                            In.Set(Ch, F, Loudest(Ch, Call) / 8.0);
                        In.Set(Ch, (unsigned long)(Ch + Call) % Frames, Loudest(Ch, Call));
                    }
                    ASSERT_EQ(paContinue, CountingCallback(In.Argument(), nullptr, Frames, nullptr,
                                                           0, &Counts));
                }
                for (int Ch = 0; Ch < Channels; ++Ch) {
                    const double Peak = PeakDbfs(Counts.PeakBits[Ch].load());
                    if (Ch >= Sounding) {
                        EXPECT_EQ(Peak, -INFINITY) << "channel " << Ch << " is silent";
                        continue;
                    }
                    const double Expected = 20.0 * std::log10(std::max(std::fabs(Loudest(Ch, 0)),
                                                                       std::fabs(Loudest(Ch, 1))));
                    EXPECT_NEAR(Peak, Expected, 0.01) << "channel " << Ch;
                }
            }
}

// A float input's infinities and NaNs have no level: the finite samples
// around them make the peak.
TEST(CountingCallback, AFloatPeakLeavesOutInfinitiesAndNans)
{
    InputBuffer In(TSampleFormat::Float32, false, 2, 4);
    const double Samples[2][4] = {{0.25, INFINITY, -0.5, NAN}, {-INFINITY, 0.125, -NAN, 0.0}};
    for (int Ch = 0; Ch < 2; ++Ch)
        for (unsigned long F = 0; F < 4; ++F)
            In.Set(Ch, F, Samples[Ch][F]);
    TStreamCounts Counts;
    Counts.Inner = Continue;
    Counts.InputChannels = 2;
    ASSERT_EQ(paContinue, CountingCallback(In.Argument(), nullptr, 4, nullptr, 0, &Counts));
    EXPECT_NEAR(PeakDbfs(Counts.PeakBits[0].load()), -6.0206, 0.001);
    EXPECT_NEAR(PeakDbfs(Counts.PeakBits[1].load()), -18.0618, 0.001);
}

} // namespace
