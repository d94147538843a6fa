// SPDX-License-Identifier: MIT

// The check's and the list's reports from figures made here: names beside
// numbers, figures with a point whatever the locale, text and JSON telling
// the same, silence apart from no figure, and names that cannot break a
// line of the list.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/CheckReport.h"
#include "cli/ListReport.h"

using namespace tandemo;

namespace {

TAudioSystem JackSystem()
{
    TAudioSystem System;
    System.VersionText = "PortAudio V19.7.0";
    System.Version = 1246976;
    System.DefaultHostApi = 0;
    System.HostApis = {{0, "ALSA", 0, -1, -1}, {1, "JACK Audio Connection Kit", 2, 0, 1}};
    System.Devices = {{0, 1, "system", 2, 0, 44100, 0.0058, 0.0058},
                      {1, 1, "Tab\there\nand C:\\out", 0, 2, 44100, 0.0058, 0.0058}};
    return System;
}

// Four configurations that ran and worked: the first heard -6 dBFS on its
// left channel and digital silence on its right; the second measured no
// right channel at all.
TCheckReport Worked(bool Exact)
{
    TCheckReport Report;
    Report.System = JackSystem();
    Report.Devices = {1, 0, 1};
    Report.Seconds = 2.0;
    Report.Loopback = Exact;
    Report.Exact = Exact;
    for (int Number = 0; Number < 4; ++Number) {
        TConfigurationReport Configuration;
        Configuration.Number = Number;
        TStreamFigures& Figures = Configuration.Outcome.Figures;
        Figures.SampleRate = 44100.0;
        Figures.Callbacks = 1378;
        Figures.Frames = 88192;
        Figures.InputLatency = 256 / 44100.0;
        Figures.OutputLatency = 512 / 44100.0;
        Figures.LongestGap = 0.0125;
        Figures.ClockAdvanced = true;
        Figures.InputPeakDb[0] = Exact ? 6.0206 : -6.0206;
        Figures.InputPeakDb[1] = Number == 1 ? std::nullopt : std::optional(-INFINITY);
        // The second had too short a run for an interval and a host that
        // does not measure the load.
        if (Number != 1) {
            Figures.CallbackInterval =
                TIntervalSpread{1.4523, 1.5234, 2.9025, 1.0007, 1.0497, 2.0, 1377};
            Figures.CpuLoad = 0.0321;
        }
        if (Exact) {
            Configuration.Outcome.Loop.emplace();
            Configuration.Outcome.Loop->Signal = TLoopSignal::Patterns;
            Configuration.Outcome.Loop->SampleRate = 44100.0;
        }
        Configuration.Verdict.Worked = true;
        Report.Configurations.push_back(Configuration);
    }
    return Report;
}

std::string Text(const TCheckReport& Report)
{
    std::ostringstream Out;
    WriteCheckText(Report, Out);
    return Out.str();
}

std::string Json(const TCheckReport& Report)
{
    std::ostringstream Out;
    WriteCheckJson(Report, Out);
    return Out.str();
}

// Sets the C library's locale to one with a decimal comma for the test's
// life; under CI a Linux machine without it fails the test (Windows names
// its locales otherwise, and may lack them).
class DecimalComma : public testing::Test {
protected:
    void SetUp() override
    {
        Before = std::setlocale(LC_ALL, nullptr);
        for (const char* Name : {"de_DE.UTF-8", "German_Germany.1252"}) {
            char Probe[16] = "";
            if (std::setlocale(LC_ALL, Name) != nullptr)
                std::snprintf(Probe, sizeof Probe, "%.1f", 2.0);
            if (std::string(Probe) == "2,0")
                return;
        }
        std::setlocale(LC_ALL, Before.c_str());
        const std::string Why = "no locale de_DE.UTF-8 (script/bootstrap test makes it)";
#ifndef _WIN32
        const char* Ci = std::getenv("CI");
        if (Ci != nullptr && std::string(Ci) == "true")
            FAIL() << Why;
#endif
        GTEST_SKIP() << Why;
    }
    void TearDown() override { std::setlocale(LC_ALL, Before.c_str()); }

    std::string Before;
};

TEST_F(DecimalComma, TheCheckWritesItsFiguresWithAPoint)
{
    const TCheckReport Report = Worked(false);
    const std::string Written = Text(Report);
    for (const char* Part :
         {"  latency: input 256 frames (5.80 ms), output 512 frames (11.61 ms)\n",
          "  input peak: -6.0 dBFS, silence\n", "  longest gap between callbacks: 0.013 s\n",
          "  callback interval: 50% 1.45 ms (1.00 periods), 99% 1.52 ms (1.05 periods), max "
          "2.90 ms (2.00 periods), 1377 intervals\n",
          "  stream CPU load: 3.2 %\n"})
        EXPECT_NE(Written.find(Part), std::string::npos) << Part << " in\n" << Written;
    const std::string Document = Json(Report);
    for (const char* Part : {"\"input\": 5.80498866", "\"longest_gap_s\": 0.0125",
                             "\"seconds\": 2,", "\"input\": 256,"})
        EXPECT_NE(Document.find(Part), std::string::npos) << Part << " in\n" << Document;
}

TEST_F(DecimalComma, TheListWritesItsFiguresWithAPoint)
{
    std::ostringstream Out;
    WriteListText(JackSystem(), Out);
    EXPECT_NE(Out.str().find("\t44100 Hz\tlow latency in: 5.8 ms\tout: 5.8 ms"), std::string::npos)
        << Out.str();
}

TEST(CheckReport, NamesTheHostApiAndDevicesBesideTheirNumbers)
{
    const TCheckReport Report = Worked(false);
    const std::string Written = Text(Report);
    EXPECT_NE(Written.find("  Host API: \t1\n  Input Device: \t0\n  Output Device: \t1\n"
                           "  host API 1 (JACK Audio Connection Kit)\n"
                           "  input device 0 (system)\n"
                           "  output device 1 (Tab\there\nand C:\\out)\n"
                           "-----------------------------------------------\n"),
              std::string::npos)
        << Written;
    const std::string Verdict = "Check passed: all four configurations worked on input device 0 "
                                "(system) and output device 1 (Tab\there\nand C:\\out) of host "
                                "API 1 (JACK Audio Connection Kit).";
    EXPECT_NE(Written.find("\n" + Verdict + "\n"), std::string::npos) << Written;
    EXPECT_NE(Json(Report).find("\"verdict\": \"Check passed: all four configurations worked on "
                                "input device 0 (system) and output device 1 (Tab\\there\\nand "
                                "C:\\\\out) of host API 1 (JACK Audio Connection Kit).\""),
              std::string::npos)
        << Json(Report);
}

// Per input channel: a peak, digital silence, or no figure at all, each
// told apart in the JSON as the text tells them ("-6.0 dBFS", "silence",
// "-").
TEST(CheckReport, SilenceIsNotNoFigure)
{
    const TCheckReport Report = Worked(false);
    const std::string Written = Text(Report);
    EXPECT_NE(Written.find("  input peak: -6.0 dBFS, silence\n"), std::string::npos) << Written;
    EXPECT_NE(Written.find("  input peak: -6.0 dBFS, -\n"), std::string::npos) << Written;
    const std::string Document = Json(Report);
    const std::string Silent = "\"input_peak_dbfs\": [\n        -6.0206,\n        null\n      ],\n"
                               "      \"input_silence\": [\n        false,\n        true\n      ]";
    const std::string Unmeasured =
        "\"input_peak_dbfs\": [\n        -6.0206,\n        null\n      ],\n"
        "      \"input_silence\": [\n        false,\n        null\n      ]";
    EXPECT_NE(Document.find(Silent), std::string::npos) << Document;
    EXPECT_NE(Document.find(Unmeasured), std::string::npos) << Document;
}

// The callback intervals and the CPU load, or what stands for none, in the
// text and the JSON alike, right after the longest gap.
TEST(CheckReport, TimingIsTheSameInTextAndJson)
{
    const TCheckReport Report = Worked(false);
    const std::string Written = Text(Report);
    const std::string Measured =
        "  longest gap between callbacks: 0.013 s\n"
        "  callback interval: 50% 1.45 ms (1.00 periods), 99% 1.52 ms (1.05 periods), max 2.90 "
        "ms (2.00 periods), 1377 intervals\n"
        "  stream CPU load: 3.2 %\n";
    const std::string Unmeasured = "  longest gap between callbacks: 0.013 s\n"
                                   "  callback interval: fewer than two callbacks after start-up\n"
                                   "  stream CPU load: not reported\n";
    EXPECT_NE(Written.find(Measured), std::string::npos) << Written;
    EXPECT_NE(Written.find(Unmeasured), std::string::npos) << Written;
    const std::string Document = Json(Report);
    const std::string Spread = "\"longest_gap_s\": 0.0125,\n"
                               "      \"callback_interval\": {\n"
                               "        \"p50_ms\": 1.4523,\n"
                               "        \"p99_ms\": 1.5234,\n"
                               "        \"max_ms\": 2.9025,\n"
                               "        \"p50_periods\": 1.0007,\n"
                               "        \"p99_periods\": 1.0497,\n"
                               "        \"max_periods\": 2,\n"
                               "        \"count\": 1377\n"
                               "      },\n"
                               "      \"cpu_load\": 0.0321,\n";
    const std::string None = "\"longest_gap_s\": 0.0125,\n"
                             "      \"callback_interval\": null,\n"
                             "      \"cpu_load\": null,\n";
    EXPECT_NE(Document.find(Spread), std::string::npos) << Document;
    EXPECT_NE(Document.find(None), std::string::npos) << Document;
}

// The exact loop's patterns stand above 0 dBFS: the text says why a
// peak reads +6 dBFS, and only then.
TEST(CheckReport, SaysWhyTheExactPatternsPeakAboveFullScale)
{
    const std::string Exact = Text(Worked(true));
    EXPECT_NE(Exact.find("  input peak: 6.0 dBFS, silence (the sample patterns are floats of 2 to "
                         "4, above 0 dBFS, which only a digital loop brings back)\n"),
              std::string::npos)
        << Exact;
    EXPECT_EQ(Text(Worked(false)).find("sample patterns"), std::string::npos);
}

// A tab, a new line or a backslash in a name cannot split or join the
// fields and lines of the list.
TEST(ListReport, EscapesWhatWouldBreakItsLines)
{
    std::ostringstream Out;
    WriteListText(JackSystem(), Out);
    EXPECT_NE(Out.str().find("\n  1 = Tab\\there\\nand C:\\\\out\tin: 0\tout: 2\t"),
              std::string::npos)
        << Out.str();
}

} // namespace
