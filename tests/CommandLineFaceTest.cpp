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
#include "library/LibraryThread.h"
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

// A device that takes 2 s for each answer: its probe asks only while a
// question's bound still fits in the device's 10 s, and says it was cut
// short, instead of holding the list for the minute its questions need.
TEST(CommandLineFace, ListFormatsCutsASlowDeviceShortWithinItsBound)
{
    FakePa::Script S = FakePa::OneHostApi("ALSA", {{"slow", 0, 2, 2}});
    S.FormatCheckTime = 2s;
    FakePa::Reset(S);
    std::ostringstream Out;
    std::ostringstream Err;
    const auto Began = std::chrono::steady_clock::now();
    const TFaceResult Result = RunCommandLine({"--list", "--formats"}, Out, Err);
    const double Took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();
    EXPECT_EQ(Result.ExitCode, ExitPassed) << Err.str();
    EXPECT_LT(Took, 7.0) << Out.str();
    // Questions at 0, 2 and 4 s: the input's two channel counts, then its
    // first format; one at 6 s could end only at the bound, past it on any
    // real clock. Nothing of the output.
    EXPECT_NE(Out.str().find("\n    input\tchannels: 1-2\tprobe cut short after 6."),
              std::string::npos)
        << Out.str();
    EXPECT_NE(Out.str().find("\n    output\tprobe cut short after 6."), std::string::npos)
        << Out.str();
    EXPECT_FALSE(Result.EndAtOnce) << "every question returned";
    FakePa::Reset();
}

// A question that never returns: the probe gives it up after the stream
// calls' bound, asks nothing more, and the program ends without waiting
// for the library.
TEST(CommandLineFace, ListFormatsGivesUpAQuestionThatDoesNotReturn)
{
    FakePa::Reset(FakePa::OneHostApi("ALSA", {{"stuck", 0, 2, 2}, {"next", 0, 2, 2}}));
    FakePa::HoldCalls("Pa_IsFormatSupported");
    std::ostringstream Out;
    std::ostringstream Err;
    const auto Began = std::chrono::steady_clock::now();
    const TFaceResult Result = RunCommandLine({"--list", "--formats", "--json"}, Out, Err);
    const double Took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();
    EXPECT_LT(Took, 6.0);
    EXPECT_EQ(FakePa::HeldCalls(), 1) << "one question was asked, and nothing after it";
    EXPECT_TRUE(Result.EndAtOnce);
    for (const char* Part : {"\"cut_short\": true", "\"name\": \"next\""})
        EXPECT_NE(Out.str().find(Part), std::string::npos) << Part << " in\n" << Out.str();
    FakePa::ReleaseCalls();
    for (int Wait = 0; Wait < 500 && AudioLibrary().Busy(); ++Wait)
        std::this_thread::sleep_for(10ms);
    FakePa::Reset();
}

} // namespace
