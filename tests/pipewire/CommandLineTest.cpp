// SPDX-License-Identifier: MIT

// The program from the command line on a private PipeWire server, through
// PortAudio's ALSA "pipewire" device, with the null sink's monitor linked to
// the null source: a loopback the check measures.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "pipewire/PipeWireServer.h"
#include "support/Process.h"
#include "support/MeasuredLoss.h"
#include "support/ProgramRun.h"

namespace {

TEST(CommandLinePipeWire, LoopbackFromTheSinkMonitorToTheSourceComesBack)
{
    TPipeWireServer Server;
    ASSERT_TRUE(Server.Start()) << Server.Failure();
    for (const std::string Channel : {"FL", "FR"})
        ASSERT_EQ(
            RunBounded({"pw-link", std::string(TPipeWireServer::SinkName) + ":monitor_" + Channel,
                        std::string(TPipeWireServer::SourceName) + ":input_" + Channel},
                       "", 10000),
            0)
            << "cannot link the sink's monitor to the source, channel " << Channel;

    const TProgramRun Run = RunProgram(TANDEMO_PROGRAM,
                                       {"--check", "--host-api", "ALSA", "--input", "pipewire",
                                        "--output", "pipewire", "--seconds", "3", "--loopback"},
                                       150000, {"DISPLAY", "WAYLAND_DISPLAY"});
    // The link stands before the streams start: the signal comes back on
    // both channels in every configuration, and any frame PipeWire dropped
    // or repeated fails the check as a measured loss, nothing else.
    EXPECT_TRUE(Run.Status == 0 || Run.Status == 1) << Run.Out << Run.Err;
    EXPECT_EQ(FaultsOtherThanMeasuredLoss(Run.Out), "") << Run.Out;
    EXPECT_EQ(Run.Status == 0, Run.Out.find("\nCheck passed: ") != std::string::npos) << Run.Out;
    for (const std::string& Line : Run.OutLines())
        if (Line.rfind("Configuration", 0) == 0 || Line.rfind("  input channel", 0) == 0 ||
            Line.rfind("  lost", 0) == 0 || Line.rfind("  inserted", 0) == 0 ||
            Line.rfind("  after start-up", 0) == 0 || Line.rfind("  longest gap", 0) == 0 ||
            Line.rfind("  callback interval", 0) == 0 || Line.rfind("  stream CPU", 0) == 0 ||
            Line.rfind("  verdict", 0) == 0 || Line.rfind("Check", 0) == 0)
            std::cout << "[ cli ] " << Line << '\n';
}

} // namespace
