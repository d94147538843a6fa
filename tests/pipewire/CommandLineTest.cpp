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

namespace {

// The line after the one that names the device Name, from its side's
// label on: what that side accepts.
std::string SideLine(const TProgramRun& Run, const std::string& Name, const std::string& Side)
{
    const std::vector<std::string> Lines = Run.OutLines();
    for (std::size_t Index = 0; Index < Lines.size(); ++Index)
        if (Lines[Index].find(" = " + Name + "\t") != std::string::npos)
            for (std::size_t Next = Index + 1;
                 Next < Lines.size() && Lines[Next].rfind("    ", 0) == 0; ++Next)
                if (Lines[Next].rfind("    " + Side + "\t", 0) == 0)
                    return Lines[Next];
    return {};
}

// --list --formats through PipeWire's ALSA devices: every question opens
// the device through the plugin, and the whole list still answers well
// within its bound.
TEST(CommandLinePipeWire, ListFormatsAnswersWithinItsBound)
{
    TPipeWireServer Server;
    ASSERT_TRUE(Server.Start(true)) << Server.Failure();
    const TProgramRun Run =
        RunProgram(TANDEMO_PROGRAM, {"--list", "--formats"}, 90000, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(Run.Status, 0) << Run.Out << Run.Err;
    // The list's own bound is 60 s; the plugin answers in milliseconds.
    EXPECT_LT(Run.Seconds, 30.0) << Run.Out;
    EXPECT_EQ(Run.Out.find("probe cut short"), std::string::npos) << Run.Out;
    for (const char* Side : {"input", "output"}) {
        const std::string Line = SideLine(Run, "pipewire", Side);
        EXPECT_NE(Line.find("\trates: 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, "
                            "96000, 176400, 192000 Hz\tchannels: 1-64\tformats: float32, int32, "
                            "int24, int16"),
                  std::string::npos)
            << Side << ": " << Line << " in\n"
            << Run.Out;
    }
    std::cout << "[ list ] took " << Run.Seconds << " s\n";
    for (const std::string& Line : Run.OutLines())
        if (Line.rfind("  ", 0) == 0)
            std::cout << "[ list ] " << Line << '\n';
}

// What the ALSA "pipewire" and "pulse" devices refuse: a rate above the
// plugin's highest, and more channels than a device names. They take every
// one of the four formats, which the library converts.
TEST(CommandLinePipeWire, ARefusedSetUpNamesThePartTheDeviceRefused)
{
    TPipeWireServer Server;
    ASSERT_TRUE(Server.Start(true)) << Server.Failure();
    const struct {
        const char* Device;
        std::vector<std::string> Options;
        std::string Fault;
    } Cases[] = {
        {"pipewire",
         {"--rate", "768000"},
         " (pipewire) runs at 44100 Hz (its default rate); try --rate 44100 or --rate device; it "
         "said: Invalid sample rate (-9997)"},
        {"pipewire",
         {"--channels", "200"},
         " (pipewire) has 64; try --channels 64; it said: Invalid number of channels (-9998)"},
        {"pulse",
         {"--channels", "64"},
         " (pulse) has 32; try --channels 32; it said: Invalid number of channels (-9998)"},
    };
    for (const auto& Case : Cases) {
        std::vector<std::string> Arguments = {"--check",   "--host-api", "ALSA",      "--input",
                                              Case.Device, "--output",   Case.Device, "--seconds",
                                              "1",         "--layout",   "0"};
        Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
        const TProgramRun Run =
            RunProgram(TANDEMO_PROGRAM, Arguments, 60000, {"DISPLAY", "WAYLAND_DISPLAY"});
        EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
        std::string Verdict;
        for (const std::string& Line : Run.OutLines())
            if (Line.rfind("  verdict: ", 0) == 0)
                Verdict = Line;
        EXPECT_NE(Verdict.find("  verdict: failed: the library refused "), std::string::npos)
            << Run.Out;
        EXPECT_EQ(Verdict.size() >= Case.Fault.size() &&
                      Verdict.compare(Verdict.size() - Case.Fault.size(), Case.Fault.size(),
                                      Case.Fault) == 0,
                  true)
            << Verdict << "\ndoes not end in\n"
            << Case.Fault;
        std::cout << "[ refused ] " << Verdict << '\n';
    }
}

} // namespace
