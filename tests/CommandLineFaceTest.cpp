// SPDX-License-Identifier: MIT

// The command-line face against the stand-in library: a check on a device
// one client holds at a time, whose first configuration stalls.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CommandLineFace.h"
#include "fakepa/FakePortAudio.h"

using namespace tandemo;

namespace {

using namespace std::chrono_literals;

// The "result:" lines of a text report.
std::vector<std::string> Results(const std::string& Report)
{
    std::vector<std::string> Found;
    std::istringstream Lines(Report);
    const std::string Mark = "  result: ";
    for (std::string Line; std::getline(Lines, Line);)
        if (Line.rfind(Mark, 0) == 0)
            Found.push_back(Line.substr(Mark.size()));
    return Found;
}

// Stalls the first stream once its callbacks run, as a server that stops
// serving it would.
class TStallFirst {
public:
    TStallFirst()
        : Thread([this] {
              while (!Done.load()) {
                  const std::vector<FakePa::Stream> Streams = FakePa::Streams();
                  if (!Streams.empty() && Streams[0].Callbacks > 0) {
                      FakePa::StreamsStall(true);
                      return;
                  }
                  std::this_thread::sleep_for(1ms);
              }
          })
    {
    }
    ~TStallFirst()
    {
        Done = true;
        Thread.join();
    }

private:
    std::atomic<bool> Done{false};
    std::thread Thread;
};

TEST(CommandLineFace, AStallOnAnExclusiveDeviceLeavesItFreeForTheNextConfigurations)
{
    FakePa::Script S = FakePa::OneHostApi("ALSA", {{"hw:0", 0, 2, 2}});
    S.Devices[0].Exclusive = true;
    FakePa::Reset(S);
    std::ostringstream Out;
    std::ostringstream Err;
    TFaceResult Result;
    {
        const TStallFirst Stall;
        Result = RunCommandLine({"--check", "--input", "0", "--output", "0", "--seconds", "1"}, Out,
                                Err);
    }
    EXPECT_EQ(Results(Out.str()), (std::vector<std::string>{"error -9987 (Wait timed out) at run",
                                                            "ran", "ran", "ran"}))
        << Out.str() << Err.str();
    EXPECT_EQ(Result.ExitCode, ExitFailed);
    EXPECT_FALSE(Result.EndAtOnce) << "every stream was closed";
    EXPECT_EQ(FakePa::OpenStreams(), 0);
    EXPECT_EQ(FakePa::InitDepth(), 0);
    FakePa::Reset();
}

} // namespace
