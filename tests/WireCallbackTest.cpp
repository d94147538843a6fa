// SPDX-License-Identifier: MIT

// The wire callbacks against a reference of their own: every output sample
// is the input sample of the channel the mapping names, bit for bit, and
// nothing outside the buffers is touched; the window's for 32-bit words,
// the check's for samples of every width.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "loopback/SampleFormat.h"
#include "run/FormatWire.h"
#include "Tandemomain/SharedState.h"
#include "Tandemomain/WireCallback.h"

namespace {

constexpr std::uint32_t Guard = 0xA5A5A5A5u;
constexpr std::size_t GuardWords = 8;

// Samples that a float round trip would alter or that must survive as they are.
const std::vector<std::uint32_t> SpecialPatterns = {
    0x7F800001u, // signalling NaN
    0xFFA00000u, // negative signalling NaN with payload
    0x7FC12345u, // quiet NaN with payload
    0x7F800000u, // +infinity
    0xFF800000u, // -infinity
    0x80000000u, // negative zero
    0x00000001u, // smallest denormal
    0x807FFFFFu, // largest negative denormal
    0x007FFFFFu, // largest denormal
    0xFFFFFFFFu, // all bits set, a negative quiet NaN
    0x00000000u, // zero
};

// One side's storage: the samples with guard words before and after, and,
// for a non-interleaved side, one guarded block per channel plus the table.
struct Side {
    bool NonInterleaved;
    int Channels;
    unsigned long Frames;
    // Guard words before the samples of each block.
    std::size_t Lead;
    std::vector<std::vector<std::uint32_t>> Blocks; // each framed by guards
    std::vector<void*> Table;

    // Skew adds that many guard words in front, so that the samples start off
    // the alignment the allocator gives.
    Side(bool NonInterleaved_, int Channels_, unsigned long Frames_, std::size_t Skew = 0)
        : NonInterleaved(NonInterleaved_), Channels(Channels_), Frames(Frames_),
          Lead(GuardWords + Skew)
    {
        const std::size_t BlockCount = NonInterleaved ? std::size_t(Channels) : 1;
        const std::size_t BlockSamples = NonInterleaved ? Frames : Frames * std::size_t(Channels);
        for (std::size_t B = 0; B < BlockCount; ++B)
            Blocks.emplace_back(Lead + BlockSamples + GuardWords, Guard);
        for (auto& Block : Blocks)
            Table.push_back(Block.data() + Lead);
    }
    std::uint32_t& At(int Channel, unsigned long Frame)
    {
        if (NonInterleaved)
            return Blocks[std::size_t(Channel)][Lead + Frame];
        return Blocks[0][Lead + Frame * std::size_t(Channels) + std::size_t(Channel)];
    }
    void* Argument() { return NonInterleaved ? static_cast<void*>(Table.data()) : Table[0]; }
    bool GuardsIntact() const
    {
        for (const auto& Block : Blocks) {
            for (std::size_t I = 0; I < Lead; ++I)
                if (Block[I] != Guard)
                    return false;
            for (std::size_t I = 0; I < GuardWords; ++I)
                if (Block[Block.size() - 1 - I] != Guard)
                    return false;
        }
        return true;
    }
};

std::uint32_t Pattern(int Channel, unsigned long Frame)
{
    // Tells channel and frame apart; every few frames one of the special patterns.
    if (Frame % 5 == 3)
        return SpecialPatterns[(Frame / 5 + std::size_t(Channel)) % SpecialPatterns.size()];
    return 0x3F000000u | (std::uint32_t(Channel) << 16) | std::uint32_t(Frame);
}

// The input channel whose samples output channel Out holds afterwards:
// pass k carries input min(k, In-1) to output min(k, Out-1), later passes
// overwrite earlier ones.
int SourceOf(int Out, int Ins, int Outs)
{
    int Source = -1;
    for (int K = 0; K < std::max(Ins, Outs); ++K)
        if (std::min(K, Outs - 1) == Out)
            Source = std::min(K, Ins - 1);
    return Source;
}

struct Case {
    const char* Name;
    bool InNonInterleaved;
    bool OutNonInterleaved;
    int Ins;
    int Outs;
    unsigned long Frames;
};

class WireCallbackCopies : public testing::TestWithParam<Case> {};

TEST_P(WireCallbackCopies, EveryOutputSampleIsItsInputSampleBitForBit)
{
    const Case& C = GetParam();
    Side In(C.InNonInterleaved, C.Ins, C.Frames);
    Side Out(C.OutNonInterleaved, C.Outs, C.Frames);
    for (int Ch = 0; Ch < C.Ins; ++Ch)
        for (unsigned long F = 0; F < C.Frames; ++F)
            In.At(Ch, F) = Pattern(Ch, F);
    for (int Ch = 0; Ch < C.Outs; ++Ch)
        for (unsigned long F = 0; F < C.Frames; ++F)
            Out.At(Ch, F) = 0x12345678u;

    TDuplexSetup Setup{C.InNonInterleaved, C.OutNonInterleaved, C.Ins, C.Outs, 64};
    const TDuplexSetup Before = Setup;
    PaStreamCallbackTimeInfo Time{1.0, 42.5, 2.0};
    // Status flags never change the copy.
    for (const PaStreamCallbackFlags Flags :
         {PaStreamCallbackFlags(0),
          PaStreamCallbackFlags(paInputOverflow | paOutputUnderflow | paPrimingOutput)}) {
        EXPECT_EQ(paContinue,
                  WireCallback(In.Argument(), Out.Argument(), C.Frames, &Time, Flags, &Setup));
        for (int Ch = 0; Ch < C.Outs; ++Ch)
            for (unsigned long F = 0; F < C.Frames; ++F)
                ASSERT_EQ(Out.At(Ch, F), In.At(SourceOf(Ch, C.Ins, C.Outs), F))
                    << "output channel " << Ch << " frame " << F;
        EXPECT_TRUE(In.GuardsIntact());
        EXPECT_TRUE(Out.GuardsIntact());
    }
    EXPECT_EQ(StreamClock.Read(), 42.5);
    EXPECT_EQ(0, std::memcmp(&Before, &Setup, sizeof Setup)) << "the callback wrote its setup";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WireCallbackCopies,
    testing::Values(
        Case{"InterleavedToInterleaved", false, false, 2, 2, 64},
        Case{"InterleavedToNonInterleaved", false, true, 2, 2, 64},
        Case{"NonInterleavedToInterleaved", true, false, 2, 2, 64},
        Case{"NonInterleavedToNonInterleaved", true, true, 2, 2, 64},
        Case{"OneToTwo", false, false, 1, 2, 64}, Case{"TwoToOne", false, false, 2, 1, 64},
        Case{"ThreeToTwo", true, false, 3, 2, 64}, Case{"TwoToThree", false, true, 2, 3, 64},
        Case{"OddFrameCount", false, true, 2, 2, 67}, Case{"OneFrame", true, false, 2, 2, 1},
        Case{"LargeBuffer", true, true, 2, 2, 4096}),
    [](const testing::TestParamInfo<Case>& Info) { return std::string(Info.param.Name); });

// Two channels split from or joined into one interleaved block go through a
// loop that moves several frames at once: every frame count around the
// widths such a loop can take (4, 8 or 16 words) and its remainder, samples
// that start off alignment, and every special pattern in every position.
TEST(WireCallbackTwoChannels, SplitAndJoinKeepEveryPatternAtEveryFrameCount)
{
    const unsigned long FrameCounts[] = {1,  2,  3,  4,  5,  7,   8,   9,   15,   16,   17,
                                         31, 33, 63, 64, 65, 255, 256, 257, 1023, 1024, 1025};
    for (const bool Split : {true, false})
        for (const std::size_t Skew : {std::size_t(0), std::size_t(1), std::size_t(3)})
            for (const unsigned long Frames : FrameCounts) {
                SCOPED_TRACE(testing::Message() << (Split ? "split" : "join") << ", " << Frames
                                                << " frames, skew " << Skew);
                Side In(!Split, 2, Frames, Skew);
                Side Out(Split, 2, Frames, Skew);
                for (int Ch = 0; Ch < 2; ++Ch)
                    for (unsigned long F = 0; F < Frames; ++F) {
                        In.At(Ch, F) =
                            SpecialPatterns[(F + 3 * std::size_t(Ch)) % SpecialPatterns.size()];
                        Out.At(Ch, F) = 0x12345678u;
                    }
                TDuplexSetup Setup{!Split, Split, 2, 2, 64};
                PaStreamCallbackTimeInfo Time{0, 1.0, 0};
                EXPECT_EQ(paContinue,
                          WireCallback(In.Argument(), Out.Argument(), Frames, &Time, 0, &Setup));
                for (int Ch = 0; Ch < 2; ++Ch)
                    for (unsigned long F = 0; F < Frames; ++F)
                        ASSERT_EQ(Out.At(Ch, F), In.At(Ch, F))
                            << "channel " << Ch << " frame " << F;
                EXPECT_TRUE(In.GuardsIntact());
                EXPECT_TRUE(Out.GuardsIntact());
            }
}

TEST(WireCallbackMapping, NamedCasesLandWhereExpected)
{
    // The mapping spelled out, independent of SourceOf.
    EXPECT_EQ(SourceOf(0, 1, 2), 0);
    EXPECT_EQ(SourceOf(1, 1, 2), 0);
    EXPECT_EQ(SourceOf(0, 2, 1), 1);
    EXPECT_EQ(SourceOf(0, 3, 2), 0);
    EXPECT_EQ(SourceOf(1, 3, 2), 2);
    EXPECT_EQ(SourceOf(2, 2, 3), 1);
}

TEST(WireCallbackEdges, NoInputLeavesOutputUntouchedButPublishesTheTime)
{
    Side Out(false, 2, 64);
    for (int Ch = 0; Ch < 2; ++Ch)
        for (unsigned long F = 0; F < 64; ++F)
            Out.At(Ch, F) = Pattern(Ch, F);
    const auto Before = Out.Blocks;
    TDuplexSetup Setup{false, false, 2, 2, 64};
    PaStreamCallbackTimeInfo Time{0, 7.25, 0};
    EXPECT_EQ(paContinue, WireCallback(nullptr, Out.Argument(), 64, &Time, 0, &Setup));
    EXPECT_EQ(Out.Blocks, Before);
    EXPECT_EQ(StreamClock.Read(), 7.25);
}

TEST(WireCallbackEdges, ZeroFramesWritesNothing)
{
    for (const bool NonInterleaved : {false, true}) {
        Side In(NonInterleaved, 2, 0);
        Side Out(NonInterleaved, 2, 0);
        TDuplexSetup Setup{NonInterleaved, NonInterleaved, 2, 2, 64};
        PaStreamCallbackTimeInfo Time{0, 1.5, 0};
        EXPECT_EQ(paContinue, WireCallback(In.Argument(), Out.Argument(), 0, &Time, 0, &Setup));
        EXPECT_TRUE(Out.GuardsIntact());
        EXPECT_EQ(StreamClock.Read(), 1.5);
    }
}

TEST(WireCallbackEdges, NoTimeInfoClearsTheClockAndStillCopies)
{
    Side In(false, 2, 16);
    Side Out(true, 2, 16);
    for (int Ch = 0; Ch < 2; ++Ch)
        for (unsigned long F = 0; F < 16; ++F)
            In.At(Ch, F) = Pattern(Ch, F);
    TDuplexSetup Setup{false, true, 2, 2, 64};
    StreamClock.Publish(99.0);
    EXPECT_EQ(paContinue, WireCallback(In.Argument(), Out.Argument(), 16, nullptr, 0, &Setup));
    EXPECT_FALSE(StreamClock.Read().has_value());
    for (int Ch = 0; Ch < 2; ++Ch)
        for (unsigned long F = 0; F < 16; ++F)
            EXPECT_EQ(Out.At(Ch, F), In.At(Ch, F));
}

TEST(WireCallbackEdges, ASetupWithoutChannelsCopiesNothing)
{
    Side In(false, 2, 8);
    Side Out(false, 2, 8);
    const auto Before = Out.Blocks;
    PaStreamCallbackTimeInfo Time{0, 3.0, 0};
    for (const auto& [Ins, Outs] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-1, 2}}) {
        TDuplexSetup Setup{false, false, Ins, Outs, 64};
        EXPECT_EQ(paContinue, WireCallback(In.Argument(), Out.Argument(), 8, &Time, 0, &Setup));
        EXPECT_EQ(Out.Blocks, Before);
    }
}

// One side's storage for samples of any width, as bytes: guard bytes before
// and after each block, one block per channel and the table for a
// non-interleaved side. An odd skew starts the samples off every alignment.
struct ByteSide {
    bool NonInterleaved;
    int Channels;
    unsigned long Frames;
    std::size_t Bytes;
    std::size_t Lead;
    std::vector<std::vector<std::byte>> Blocks;
    std::vector<void*> Table;

    static constexpr std::byte GuardByte{0xA5};

    ByteSide(bool NonInterleaved_, int Channels_, unsigned long Frames_, std::size_t Bytes_,
             std::size_t Skew)
        : NonInterleaved(NonInterleaved_), Channels(Channels_), Frames(Frames_), Bytes(Bytes_),
          Lead(GuardWords + Skew)
    {
        const std::size_t BlockCount = NonInterleaved ? std::size_t(Channels) : 1;
        const std::size_t BlockSamples = NonInterleaved ? Frames : Frames * std::size_t(Channels);
        for (std::size_t B = 0; B < BlockCount; ++B)
            Blocks.emplace_back(Lead + BlockSamples * Bytes + GuardWords, GuardByte);
        for (auto& Block : Blocks)
            Table.push_back(Block.data() + Lead);
    }
    std::byte* At(int Channel, unsigned long Frame)
    {
        if (NonInterleaved)
            return Blocks[std::size_t(Channel)].data() + Lead + Frame * Bytes;
        return Blocks[0].data() + Lead +
               (Frame * std::size_t(Channels) + std::size_t(Channel)) * Bytes;
    }
    void* Argument() { return NonInterleaved ? static_cast<void*>(Table.data()) : Table[0]; }
    bool GuardsIntact() const
    {
        for (const auto& Block : Blocks)
            for (std::size_t I = 0; I < GuardWords; ++I)
                if (Block[I] != GuardByte || Block[Block.size() - 1 - I] != GuardByte)
                    return false;
        return true;
    }
};

// Bytes that tell channel and frame apart, and every few frames the
// extremes of an integer sample: zero, all bits set, the most negative and
// the most positive value, each byte of them in its place.
void FillSample(std::byte* At, std::size_t Bytes, int Channel, unsigned long Frame)
{
    const std::uint32_t Extremes[] = {0x00000000u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu};
    const std::uint32_t Word =
        Frame % 4 == 1
            ? Extremes[(Frame / 4 + std::size_t(Channel)) % 4] >> (32 - 8 * Bytes)
            : 0x01000000u * std::uint32_t(Channel + 1) + 0x10000u * std::uint32_t(Frame % 251) +
                  std::uint32_t(Frame * 7 + std::size_t(Channel));
    for (std::size_t Byte = 0; Byte < Bytes; ++Byte)
        At[Byte] = std::byte((Word >> (8 * ((Byte + 1) % Bytes))) & 0xFFu);
}

struct WidthCase {
    tandemo::TSampleFormat Format;
    bool InNonInterleaved;
    bool OutNonInterleaved;
    int Ins;
    int Outs;
    unsigned long Frames;
    std::size_t Skew;
};

// Runs the check's copy once over samples made by FillSample and compares
// each output sample with the input sample the mapping names.
void ExpectCopiedBitForBit(const WidthCase& C)
{
    const std::size_t Bytes = tandemo::BytesOf(C.Format);
    ByteSide In(C.InNonInterleaved, C.Ins, C.Frames, Bytes, C.Skew);
    ByteSide Out(C.OutNonInterleaved, C.Outs, C.Frames, Bytes, C.Skew);
    for (int Ch = 0; Ch < C.Ins; ++Ch)
        for (unsigned long F = 0; F < C.Frames; ++F)
            FillSample(In.At(Ch, F), Bytes, Ch, F);
    for (int Ch = 0; Ch < C.Outs; ++Ch)
        for (unsigned long F = 0; F < C.Frames; ++F)
            std::memset(Out.At(Ch, F), 0x5A, Bytes);
    tandemo::TFormatWire Wire{{C.InNonInterleaved, C.OutNonInterleaved, C.Ins, C.Outs, 64},
                              C.Format};
    PaStreamCallbackTimeInfo Time{0, 12.5, 0};
    EXPECT_EQ(paContinue, tandemo::FormatWireCallback(In.Argument(), Out.Argument(), C.Frames,
                                                      &Time, 0, &Wire));
    for (int Ch = 0; Ch < C.Outs; ++Ch)
        for (unsigned long F = 0; F < C.Frames; ++F)
            ASSERT_EQ(0, std::memcmp(Out.At(Ch, F), In.At(SourceOf(Ch, C.Ins, C.Outs), F), Bytes))
                << "output channel " << Ch << " frame " << F;
    EXPECT_TRUE(In.GuardsIntact());
    EXPECT_TRUE(Out.GuardsIntact());
    EXPECT_EQ(StreamClock.Read(), 12.5);
}

// The check's copy in every sample width, every layout, channel counts odd
// and uneven both ways, frame counts odd, and samples off alignment: each
// output sample is, byte for byte, the input sample the mapping names, and
// no byte around the buffers changes.
TEST(FormatWireCallback, EveryWidthEveryLayoutOddChannelsBitForBit)
{
    const std::pair<int, int> Counts[] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {3, 2},
                                          {2, 3}, {3, 3}, {3, 5}, {5, 3}};
    for (const tandemo::TSampleFormat Format : tandemo::SampleFormats)
        for (const int Layout : {0, 1, 2, 3})
            for (const auto& [Ins, Outs] : Counts)
                for (const unsigned long Frames : {1ul, 67ul})
                    for (const std::size_t Skew : {std::size_t(0), std::size_t(1)}) {
                        const WidthCase C{Format, Layout >= 2, Layout % 2 == 1, Ins, Outs,
                                          Frames, Skew};
                        SCOPED_TRACE(testing::Message()
                                     << tandemo::FormatName(Format) << ", layout " << Layout << ", "
                                     << Ins << " in, " << Outs << " out, " << Frames
                                     << " frames, skew " << Skew);
                        ExpectCopiedBitForBit(C);
                    }
}

// Without an input buffer, or without channels, the check's copy writes
// nothing, and still publishes the stream time.
TEST(FormatWireCallback, NoInputOrNoChannelsWritesNothing)
{
    for (const auto Format : {tandemo::TSampleFormat::Int16, tandemo::TSampleFormat::Int24}) {
        ByteSide In(false, 2, 8, tandemo::BytesOf(Format), 0);
        ByteSide Out(false, 2, 8, tandemo::BytesOf(Format), 0);
        const auto Before = Out.Blocks;
        PaStreamCallbackTimeInfo Time{0, 4.0, 0};
        tandemo::TFormatWire Wire{{false, false, 2, 2, 64}, Format};
        EXPECT_EQ(paContinue,
                  tandemo::FormatWireCallback(nullptr, Out.Argument(), 8, &Time, 0, &Wire));
        EXPECT_EQ(Out.Blocks, Before);
        EXPECT_EQ(StreamClock.Read(), 4.0);
        for (const auto& [Ins, Outs] : {std::pair{0, 2}, std::pair{2, 0}}) {
            Wire.Setup = {false, false, Ins, Outs, 64};
            EXPECT_EQ(paContinue, tandemo::FormatWireCallback(In.Argument(), Out.Argument(), 8,
                                                              &Time, 0, &Wire));
            EXPECT_EQ(Out.Blocks, Before);
        }
    }
}

} // namespace
