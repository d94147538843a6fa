// SPDX-License-Identifier: MIT

// The loop on the private PipeWire server, through PortAudio's ALSA
// "pipewire" device as the program reaches it: a pulse played comes back
// only once the loop is made, and its delay grows with the stream's buffer
// size.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pipewire/PipeWireLoop.h"
#include "pipewire/PipeWireServer.h"
#include "support/ProgramRun.h"

namespace {

// The delays of the pulses that came back in Seconds of a duplex stream at
// FramesPerBuffer on the ALSA "pipewire" device (the probe's own process);
// empty when none came back. A probe that fails or hangs fails the test.
// WhileRunning, when given, is called once, a quarter of a second after
// the stream has started.
std::vector<long long> DelaysAt(unsigned long FramesPerBuffer, double Seconds,
                                const std::function<void()>& WhileRunning = {})
{
    double StartedAt = -1.0;
    bool Called = false;
    const TProgramRun Run = RunPiped(
        {TANDEMO_DELAY_PROBE, std::to_string(FramesPerBuffer), std::to_string(Seconds)},
        Seconds + 20.0, [&](pid_t, double Elapsed, const std::string& Out) {
            if (StartedAt < 0.0 && Out.find("running\n") != std::string::npos)
                StartedAt = Elapsed;
            if (WhileRunning && !Called && StartedAt >= 0.0 && Elapsed > StartedAt + 0.25) {
                Called = true;
                WhileRunning();
            }
        });
    EXPECT_EQ(Run.Status, 0) << Run.Out << Run.Err;
    EXPECT_TRUE(!WhileRunning || Called) << "the stream did not start: " << Run.Out << Run.Err;
    std::istringstream Words(Run.Out);
    std::string Word;
    Words >> Word;
    EXPECT_EQ(Word, "running") << Run.Out << Run.Err;
    Words >> Word;
    EXPECT_EQ(Word, "delays") << Run.Out << Run.Err;
    std::vector<long long> Delays;
    for (long long Delay = 0; Words >> Delay;)
        Delays.push_back(Delay);
    return Delays;
}

std::string Listed(const std::vector<long long>& Delays)
{
    std::string Text;
    for (const long long Delay : Delays)
        Text += (Text.empty() ? "" : " ") + std::to_string(Delay);
    return Text.empty() ? "none" : Text;
}

class PipeWireLoop : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Server.Start()) << Server.Failure(); }

    TPipeWireServer Server;
};

// Without the loop the source records silence; with it the pulses come
// back.
TEST_F(PipeWireLoop, BringsBackWhatIsPlayedOnceMade)
{
    EXPECT_EQ(Listed(DelaysAt(64, 1.0)), "none");
    TPipeWireLoop Loop(Server);
    ASSERT_TRUE(Loop.Make()) << Loop.Failure();
    const std::vector<long long> Delays = DelaysAt(64, 2.0);
    std::cout << "[ loop ] 64 frames a buffer: delays " << Listed(Delays) << '\n';
    EXPECT_GE(Delays.size(), 2u) << Listed(Delays);
}

// The stream's buffer size sets the graph's quantum, and the delay grows
// with it: with the stream at 1024 frames a buffer the graph runs 1024-frame
// cycles, and the loop holds two buffers or more.
TEST_F(PipeWireLoop, QuantumAndDelayFollowTheStreamsBufferSize)
{
    TPipeWireLoop Loop(Server);
    ASSERT_TRUE(Loop.Make()) << Loop.Failure();
    int SmallQuantum = 0;
    int LargeQuantum = 0;
    const std::vector<long long> Small = DelaysAt(64, 2.0, [&] { SmallQuantum = Loop.Quantum(); });
    const std::vector<long long> Large =
        DelaysAt(1024, 3.0, [&] { LargeQuantum = Loop.Quantum(); });
    std::cout << "[ loop ] 64 frames a buffer: quantum " << SmallQuantum << ", delays "
              << Listed(Small) << "; 1024 frames: quantum " << LargeQuantum << ", delays "
              << Listed(Large) << '\n';
    // PortAudio's ALSA host API rounds a 64-frame buffer up to a 128-frame
    // period, and the plugin asks the graph for its period.
    EXPECT_GE(SmallQuantum, 64) << Loop.Failure();
    EXPECT_LE(SmallQuantum, 128) << Loop.Failure();
    EXPECT_EQ(LargeQuantum, 1024) << Loop.Failure();
    ASSERT_FALSE(Small.empty());
    ASSERT_FALSE(Large.empty());
    // Two to three buffers at 1024; 512 to 1024 frames at 64.
    EXPECT_GE(Large.back(), 2 * 1024) << Listed(Small) << " / " << Listed(Large);
    EXPECT_GT(Large.back(), Small.back() + 512) << Listed(Small) << " / " << Listed(Large);
}

// A forced quantum holds whatever the stream asks, and giving the choice
// back lets the stream set it again.
TEST_F(PipeWireLoop, ForcedQuantumHoldsUntilGivenBack)
{
    TPipeWireLoop Loop(Server);
    ASSERT_TRUE(Loop.Make()) << Loop.Failure();
    ASSERT_TRUE(Loop.ForceQuantum(256)) << Loop.Failure();
    int Forced = 0;
    (void)DelaysAt(1024, 2.0, [&] { Forced = Loop.Quantum(); });
    ASSERT_TRUE(Loop.ForceQuantum(0)) << Loop.Failure();
    int Free = 0;
    (void)DelaysAt(1024, 2.0, [&] { Free = Loop.Quantum(); });
    EXPECT_EQ(Forced, 256) << Loop.Failure();
    EXPECT_EQ(Free, 1024) << Loop.Failure();
}

} // namespace
