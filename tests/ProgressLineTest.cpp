// SPDX-License-Identifier: MIT

// The progress line's text from figures made here: where the run stands,
// and with a loop measured, what the loop has shown so far, early enough in
// the line that a terminal of 80 columns keeps it.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "cli/ProgressLine.h"

using namespace tandemo;

namespace {

// The third of four sweep steps of 2 s, 0.8 s in.
TProgress StepThree(std::optional<TLoopProgress> Loop, double SampleRate = 48000.0)
{
    TProgress Progress;
    Progress.What = "128 frames at 48000 Hz";
    Progress.Number = 3;
    Progress.Count = 4;
    Progress.Seconds = 2.0;
    Progress.Live.HeldSeconds = 0.8;
    Progress.Live.Callbacks = 300;
    Progress.Live.Frames = 38400;
    Progress.Live.Glitches = 1;
    Progress.Live.Loop = Loop;
    Progress.Live.SampleRate = SampleRate;
    return Progress;
}

struct TLoopCase {
    const char* Name;
    std::optional<TLoopProgress> Loop;
    double SampleRate;
    // What stands between what runs and the time.
    std::string Shown;
};

class LoopPart : public testing::TestWithParam<TLoopCase> {};

TEST_P(LoopPart, StandsRightAfterWhatRuns)
{
    const TLoopCase& Case = GetParam();
    EXPECT_EQ(ProgressText(StepThree(Case.Loop, Case.SampleRate)),
              "step 3 of 4, 128 frames at 48000 Hz: " + Case.Shown +
                  "0.8 s of 2, 4 s left, 300 callbacks, 1 glitch");
}

INSTANTIATE_TEST_SUITE_P(
    ProgressText, LoopPart,
    testing::Values(
        // No loop measured: the line as without --loopback.
        TLoopCase{"NoLoop", std::nullopt, 48000.0, ""},
        TLoopCase{"NotBackYet", TLoopProgress{}, 48000.0, "nothing back yet, "},
        TLoopCase{"Found", TLoopProgress{true, 768, 0, 0}, 48000.0,
                  "delay 768 fr 16.0 ms, 0 lost, "},
        // Milliseconds to a tenth, with a point, rounded.
        TLoopCase{"FoundAt44100", TLoopProgress{true, 1000, 0, 0}, 44100.0,
                  "delay 1000 fr 22.7 ms, 0 lost, "},
        TLoopCase{"Lost", TLoopProgress{true, 2048, 512, 0}, 48000.0,
                  "delay 2048 fr 42.7 ms, 512 lost, "},
        TLoopCase{"LostAndInserted", TLoopProgress{true, 2048, 512, 256}, 48000.0,
                  "delay 2048 fr 42.7 ms, 512 lost, 256 inserted, "},
        // A rate not known gives no milliseconds rather than a wrong figure.
        TLoopCase{"NoRate", TLoopProgress{true, 768, 0, 0}, 0.0, "delay 768 fr, 0 lost, "}),
    [](const testing::TestParamInfo<TLoopCase>& Info) { return std::string(Info.param.Name); });

// A long sweep step, with a layout named and many frames lost, on a
// terminal of 80 columns: the delay and the frames lost are still whole on
// the line once it is cut.
TEST(ProgressLine, KeepsTheLoopsFiguresOnAnEightyColumnTerminal)
{
    TProgress Progress = StepThree(TLoopProgress{true, 4096, 12345, 0}, 192000.0);
    Progress.What = "1024 frames at 192000 Hz (ii)";
    Progress.Number = 12;
    Progress.Count = 12;
    std::ostringstream Terminal;
    {
        TProgressLine Line(Terminal, true, 80);
        Line.Show(ProgressText(Progress));
    }
    const std::string Drawn = Terminal.str();
    ASSERT_EQ(Drawn.rfind("\r\x1b[K", 0), 0u) << Drawn;
    const std::string Shown = Drawn.substr(4, Drawn.find("\r\x1b[K", 4) - 4);
    EXPECT_LE(Shown.size(), 79u) << Shown;
    EXPECT_NE(Shown.find("delay 4096 fr 21.3 ms, 12345 lost"), std::string::npos) << Shown;
}

} // namespace
