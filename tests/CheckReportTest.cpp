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
#include "Tandemomain/TestLog.h"
#include "Tandemomain/TestPlan.h"

using namespace tandemo;

namespace {

// The library state behind the reports made here. ALSA is the default host API but has no devices,
// so its default devices are -1; JACK, number 1, owns both devices, one that only records and one
// that only plays. A report that named the default host API instead of the chosen one would
// therefore show. The second name holds a tab, a new line and a backslash: the check's text is
// expected to carry them as they are, the JSON and the list to escape them.
TAudioSystem JackSystem()
{
    TAudioSystem System;
    System.VersionText = "PortAudio V19.7.0";
    // PortAudio packs major, minor and sub-minor a byte each: 19 * 65536 + 7 * 256 + 0 = 1246976,
    // the same version as the text above.
    System.Version = 1246976;
    System.DefaultHostApi = 0;
    System.HostApis = {{0, "ALSA", 0, -1, -1}, {1, "JACK Audio Connection Kit", 2, 0, 1}};
    // 0.0058 s is 5.8 ms in the list, and 255.78 frames at 44100 Hz, which LatencyFrames rounds to
    // 256.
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
    // Host API 1, input device 0, output device 1, in that order.
    Report.Devices = {1, 0, 1};
    Report.Seconds = 2.0;
    Report.Loopback = Exact;
    Report.Exact = Exact;
    for (int Number = 0; Number < 4; ++Number) {
        TConfigurationReport Configuration;
        Configuration.Number = Number;
        // The index is also the configuration's number, so number and set-up stay paired as they
        // do in a real check.
        Configuration.Setup = TestConfigurations[std::size_t(Number)];
        Configuration.SampleRate = 44100.0;
        TStreamFigures& Figures = Configuration.Outcome.Figures;
        Figures.SampleRate = 44100.0;
        // The figures agree with one another: 1378 callbacks of 64 frames are 88192 frames, 1.9998
        // s at 44100 Hz, just under the 2 s held.
        Figures.Callbacks = 1378;
        Figures.Frames = 88192;
        // Whole frame counts, so that the text's conversion back is exact: 256 frames are 5.80 ms
        // and 512 are 11.61 ms.
        Figures.InputLatency = 256 / 44100.0;
        Figures.OutputLatency = 512 / 44100.0;
        // Tells rounded from full figures: the text has three decimals and writes 0.013, the JSON
        // keeps 0.0125.
        Figures.LongestGap = 0.0125;
        Figures.ClockAdvanced = true;
        // A peak of 2.0 is 20 * log10(2) = 6.0206 dBFS, the lowest value of the exact patterns;
        // 0.5 is the same figure below zero.
        Figures.InputPeakDb[0] = Exact ? 6.0206 : -6.0206;
        // Minus infinity is a channel that was measured and held nothing but zeros; an empty
        // optional is one without a measurement. The explicit std::optional gives both arms of the
        // choice a common type.
        Figures.InputPeakDb[1] = Number == 1 ? std::nullopt : std::optional(-INFINITY);
        // The second had too short a run for an interval and a host that
        // does not measure the load.
        if (Number != 1) {
            // The order is the 50th and 99th percentile and the longest in milliseconds, the same
            // three in periods, then the count. A period is 64 / 44100 s = 1.45125 ms, so 1.5234
            // ms is 1.0497 periods. 1378 callbacks have 1377 intervals between them.
            Figures.CallbackInterval =
                TIntervalSpread{1.4523, 1.5234, 2.9025, 1.0007, 1.0497, 2.0, 1377};
            // A share of one, not a percentage: the text writes it as 3.2 %, the JSON as 0.0321.
            Figures.CpuLoad = 0.0321;
        }
        // Without a loop the optional result stays empty. Tests that reach into Outcome.Loop must
        // therefore start from Worked(true), or they dereference nothing.
        if (Exact) {
            Configuration.Outcome.Loop.emplace();
            Configuration.Outcome.Loop->Signal = TLoopSignal::Patterns;
            Configuration.Outcome.Loop->SampleRate = 44100.0;
        }
        // The verdict is set by hand; Judge does not run here. A test that changes the figures
        // does not change the verdict with them.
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
    // Tries each name in turn and returns with the first locale that really formats with a comma.
    // If none does, the old locale is put back and the test fails or is skipped, so its body never
    // passes without having met a comma.
    void SetUp() override
    {
        // The string that setlocale returns may be overwritten by its next call, so it is copied
        // before the loop changes the locale.
        Before = std::setlocale(LC_ALL, nullptr);
        for (const char* Name : {"de_DE.UTF-8", "German_Germany.1252"}) {
            // Stays empty when the locale cannot be set, so the comparison below fails without a
            // separate flag.
            char Probe[16] = "";
            if (std::setlocale(LC_ALL, Name) != nullptr)
                std::snprintf(Probe, sizeof Probe, "%.1f", 2.0);
            // The result is checked and not just the call: a C library may accept a locale's name
            // and still write a point.
            if (std::string(Probe) == "2,0")
                return;
        }
        // A locale that was accepted but wrote no comma may still be in force here.
        std::setlocale(LC_ALL, Before.c_str());
        const std::string Why = "no locale de_DE.UTF-8 (script/bootstrap test makes it)";
#ifndef _WIN32
        const char* Ci = std::getenv("CI");
        // FAIL returns from SetUp, so the skip below is reached only outside CI. After either,
        // GoogleTest leaves out the test's body but still calls TearDown.
        if (Ci != nullptr && std::string(Ci) == "true")
            FAIL() << Why;
#endif
        GTEST_SKIP() << Why;
    }
    // The C locale belongs to the whole process: left changed, it would reach the tests that run
    // after this one.
    void TearDown() override { std::setlocale(LC_ALL, Before.c_str()); }

    std::string Before;
};

TEST_F(DecimalComma, TheCheckWritesItsFiguresWithAPoint)
{
    // Made under the comma locale, as is all the text below; a figure formatted with the C
    // library's own decimal sign would read "5,80" and not be found.
    const TCheckReport Report = Worked(false);
    const std::string Written = Text(Report);
    for (const char* Part :
         {"  latency: input 256 frames (5.80 ms), output 512 frames (11.61 ms)\n",
          "  input peak: -6.0 dBFS, silence\n", "  longest gap between callbacks: 0.013 s\n",
          "  callback interval: 50% 1.45 ms (1.00 periods), 99% 1.52 ms (1.05 periods), max "
          "2.90 ms (2.00 periods), 1377 intervals\n",
          "  stream CPU load: 3.2 %\n"})
        EXPECT_NE(Written.find(Part), std::string::npos) << Part << " in\n" << Written;
    // In JSON a decimal comma would also break the syntax, since it separates members. Whole
    // values such as 2 and 256 are written without a point; the latency is searched for by its
    // first digits only, as it is written at full precision.
    const std::string Document = Json(Report);
    for (const char* Part : {"\"input\": 5.80498866", "\"longest_gap_s\": 0.0125",
                             "\"seconds\": 2,", "\"input\": 256,"})
        EXPECT_NE(Document.find(Part), std::string::npos) << Part << " in\n" << Document;
}

TEST_F(DecimalComma, TheListWritesItsFiguresWithAPoint)
{
    // The list has a writer of its own, so its figures are tested apart from the check's.
    std::ostringstream Out;
    WriteListText(JackSystem(), Out);
    EXPECT_NE(Out.str().find("\t44100 Hz\tlow latency in: 5.8 ms\tout: 5.8 ms"), std::string::npos)
        << Out.str();
}

TEST(CheckReport, NamesTheHostApiAndDevicesBesideTheirNumbers)
{
    // The window's own lines carry bare numbers; the report adds the names right below them. The
    // whole block is one string, so the order of the lines and the separator after the set-up are
    // tested with it.
    const TCheckReport Report = Worked(false);
    const std::string Written = Text(Report);
    EXPECT_NE(Written.find("  Host API: \t1\n  Input Device: \t0\n  Output Device: \t1\n"
                           "  host API 1 (JACK Audio Connection Kit)\n"
                           "  input device 0 (system)\n"
                           "  output device 1 (Tab\there\nand C:\\out)\n"
                           "  set-up: 44100 Hz, 64 frames, 2 in / 2 out, float32, latency low, "
                           "configurations 0, 1, 2, 3\n"
                           "-----------------------------------------------\n"),
              std::string::npos)
        << Written;
    // The verdict must start a line and end one, though the device's name inside it brings a line
    // break of its own.
    const std::string Verdict = "Check passed: all four configurations worked on input device 0 "
                                "(system) and output device 1 (Tab\there\nand C:\\out) of host "
                                "API 1 (JACK Audio Connection Kit).";
    EXPECT_NE(Written.find("\n" + Verdict + "\n"), std::string::npos) << Written;
    // The same sentence as a JSON string: tab, new line and backslash become two-character
    // escapes, and the text around them does not change.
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
    // One report covers both cases: configurations 0, 2 and 3 have a silent right channel,
    // configuration 1 has one that was not measured.
    const TCheckReport Report = Worked(false);
    const std::string Written = Text(Report);
    EXPECT_NE(Written.find("  input peak: -6.0 dBFS, silence\n"), std::string::npos) << Written;
    EXPECT_NE(Written.find("  input peak: -6.0 dBFS, -\n"), std::string::npos) << Written;
    // JSON has no infinity, so silence and a missing figure are both null in input_peak_dbfs. Only
    // input_silence separates them: true for silence, null where nothing was measured.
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
    // Configuration 1 was given neither an interval nor a load, the other three have both, so one
    // report yields the measured and the unmeasured lines.
    const TCheckReport Report = Worked(false);
    const std::string Written = Text(Report);
    const std::string Measured =
        "  longest gap between callbacks: 0.013 s\n"
        "  callback interval: 50% 1.45 ms (1.00 periods), 99% 1.52 ms (1.05 periods), max 2.90 "
        "ms (2.00 periods), 1377 intervals\n"
        "  stream CPU load: 3.2 %\n";
    // Configuration 1 still has its 1378 callbacks: the wording follows from the absent interval
    // spread, not from the callback count.
    const std::string Unmeasured = "  longest gap between callbacks: 0.013 s\n"
                                   "  callback interval: fewer than two callbacks after start-up\n"
                                   "  stream CPU load: not reported\n";
    EXPECT_NE(Written.find(Measured), std::string::npos) << Written;
    EXPECT_NE(Written.find(Unmeasured), std::string::npos) << Written;
    const std::string Document = Json(Report);
    // One unbroken string from longest_gap_s to cpu_load, so a member moved, renamed or put
    // between them fails the test. The 2.0 periods come out as 2.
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
    // Missing figures are written as null and their members kept, so a reader of the JSON finds
    // the same keys in each configuration.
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
    // The left channel's 6.0206 dBFS is rounded to 6.0; the explanation follows on the same line,
    // after the last channel.
    const std::string Exact = Text(Worked(true));
    EXPECT_NE(Exact.find("  input peak: 6.0 dBFS, silence (the sample patterns are floats of 2 to "
                         "4, above 0 dBFS, which only a digital loop brings back)\n"),
              std::string::npos)
        << Exact;
    EXPECT_EQ(Text(Worked(false)).find("sample patterns"), std::string::npos);
}

// A check of a set-up of its own: 48000 Hz from the devices, 128 frames,
// one input and two outputs, int16, layouts 0 and 3. Both configurations
// ran and worked, with the latencies the devices suggest.
TCheckReport MonoInput(bool Loopback)
{
    TCheckReport Report;
    Report.System = JackSystem();
    // The set-up below takes its rate from the devices, so they must offer 48000 Hz in place of
    // JackSystem's 44100.
    for (TDeviceFacts& Device : Report.System.Devices)
        Device.DefaultSampleRate = 48000.0;
    Report.Devices = {1, 0, 1};
    Report.Seconds = 1.0;
    // Only the request for a loop is set. The outcomes get no loop result, so tests built on this
    // can look at what a loop plays but not at what came back.
    Report.Loopback = Loopback;
    // An empty rate means the devices' default. The report then adds "(the devices' default)" to
    // its text and "device" as the rate's origin in the JSON.
    Report.Stream.SampleRate.reset();
    Report.Stream.FramesPerBuffer = 128;
    Report.Stream.InputChannels = 1;
    Report.Stream.OutputChannels = 2;
    Report.Stream.Format = TSampleFormat::Int16;
    // One bit for each configuration, the lowest for number 0: 0b1001 chooses 0 and 3. The loop
    // below must list the same two, as the reports compare those that ran with those chosen.
    Report.Stream.Layouts = 0b1001u;
    for (const std::size_t Number : {0u, 3u}) {
        TConfigurationReport Configuration;
        Configuration.Number = int(Number);
        Configuration.Setup = SetupFor(Report.Stream, Number);
        Configuration.SampleRate = 48000.0;
        Configuration.Format = TSampleFormat::Int16;
        // 256 frames at 48000 Hz are 5.33 ms, the latency asked for. The input reports 128 frames,
        // 2.67 ms, so a report that mixed up the asked and the reported input latency would show.
        Configuration.Outcome.SuggestedInputLatency = 256 / 48000.0;
        Configuration.Outcome.SuggestedOutputLatency = 256 / 48000.0;
        TStreamFigures& Figures = Configuration.Outcome.Figures;
        Figures.SampleRate = 48000.0;
        // 375 callbacks of 128 frames are 48000 frames, exactly the one second held.
        Figures.Callbacks = 375;
        Figures.Frames = 48000;
        Figures.InputLatency = 128 / 48000.0;
        Figures.OutputLatency = 256 / 48000.0;
        Figures.ClockAdvanced = true;
        // Only the first channel has a peak, as the stream has one input; the reports must list
        // one figure, not a second empty one.
        Figures.InputPeakDb[0] = -12.0;
        Configuration.Verdict.Worked = true;
        Report.Configurations.push_back(Configuration);
    }
    return Report;
}

// The report says what ran: the set-up chosen at its top, each
// configuration's own under its parameters, the configurations by number
// where fewer than four ran, and what the output without an input carries.
TEST(CheckReport, StatesTheSetUpChosenAndRun)
{
    // With two outputs and one input, output 2 has no input of its own and repeats input 1, which
    // the note after the verdict says. Numbers in these notes count from 1.
    const std::string Written = Text(MonoInput(false));
    for (const char* Part :
         {"  output device 1 (Tab\there\nand C:\\out)\n"
          "  set-up: 48000 Hz (the devices' default), 128 frames, 1 in / 2 out, int16, latency "
          "low, configurations 0, 3\n"
          "-----------------------------------------------\n",
          "  set-up: 48000 Hz, 128 frames, 1 in / 2 out, int16, latency low (input 5.33 ms, "
          "output 5.33 ms asked)\n"
          "  result: ran\n",
          "  input peak: -12.0 dBFS\n",
          "  verdict: worked\n  note: output 2 carries a copy of input 1, the last input channel\n",
          "\nCheck passed: all 2 configurations (0, 3) worked on input device 0"})
        EXPECT_NE(Written.find(Part), std::string::npos) << Part << " in\n" << Written;
    // Configurations that were not chosen are left out altogether, not listed as skipped.
    EXPECT_EQ(Written.find("Configuration 1"), std::string::npos) << Written;

    // Right under the window's parameter lines, above the refusal.
    TCheckReport Refused = MonoInput(false);
    // The last of the two is configuration 3.
    TConfigurationReport& Last = Refused.Configurations.back();
    Last.Outcome.Result = TRunResult::Unsupported;
    // The window's log is rebuilt line by line: heading, parameters, refusal. The report has to
    // put its set-up line inside this sequence, after the last parameter line (framesPerCallback)
    // and before the refusal, which the block below pins.
    Last.Lines = {TestLog::ConfigurationLine(3)};
    for (const std::string& Line : TestLog::ParameterLines(Last.Setup))
        Last.Lines.push_back(Line);
    Last.Lines.push_back(TestLog::FormatRefusedLine);
    const std::string Block = "framesPerCallback:\t128\n"
                              "  set-up: 48000 Hz, 128 frames, 1 in / 2 out, int16, latency low "
                              "(input 5.33 ms, output 5.33 ms asked)\n"
                              "requested format is not supported\n"
                              "  result: format not supported\n";
    EXPECT_NE(Text(Refused).find(Block), std::string::npos) << Text(Refused);

    // The JSON states the set-up twice: as chosen, where a low latency has no seconds yet, and for
    // each configuration as run, with the seconds asked of each side (256 / 48000 =
    // 0.005333333333333333).
    const std::string Document = Json(MonoInput(false));
    for (const char* Part : {"  \"seconds\": 1,\n"
                             "  \"set_up\": {\n"
                             "    \"sample_rate\": 48000,\n"
                             "    \"sample_rate_from\": \"device\",\n"
                             "    \"frames_per_buffer\": 128,\n"
                             "    \"input_channels\": 1,\n"
                             "    \"output_channels\": 2,\n"
                             "    \"sample_format\": \"int16\",\n"
                             "    \"suggested_latency\": {\n"
                             "      \"kind\": \"low\",\n"
                             "      \"seconds\": null\n"
                             "    },\n"
                             "    \"configurations\": [\n      0,\n      3\n    ]\n"
                             "  },\n"
                             "  \"configurations\": [\n",
                             "      \"frames_per_buffer\": 128,\n"
                             "      \"sample_rate\": 48000,\n"
                             "      \"sample_format\": \"int16\",\n"
                             "      \"suggested_latency\": {\n"
                             "        \"kind\": \"low\",\n"
                             "        \"input_s\": 0.005333333333333333,\n"
                             "        \"output_s\": 0.005333333333333333\n"
                             "      },\n"
                             "      \"extra_outputs\": [\n"
                             "        {\n"
                             "          \"channel\": 2,\n"
                             "          \"carries\": \"input_copy\",\n"
                             "          \"input\": 1\n"
                             "        }\n"
                             "      ],\n"
                             "      \"result\": \"ran\",\n",
                             "\"input_peak_dbfs\": [\n        -12\n      ],\n",
                             "\"verdict\": \"Check passed: all 2 configurations (0, 3) worked on"})
        EXPECT_NE(Document.find(Part), std::string::npos) << Part << " in\n" << Document;
}

// The loop plays its signal on its first two outputs and silence past them:
// an output beyond the inputs carries no copy there.
TEST(CheckReport, SaysWhatTheLoopPlaysOnOutputsBeyondTheInputs)
{
    TCheckReport Report = MonoInput(true);
    // Only the configurations' own set-ups are widened, not Report.Stream, so the notes tested
    // here must come from what each configuration ran.
    for (TConfigurationReport& Configuration : Report.Configurations)
        Configuration.Setup.OutputChannels = 4;
    const std::string Written = Text(Report);
    // The loop plays on as many channels as both sides have: one here.
    EXPECT_NE(Written.find("  note: outputs 2 to 4 play silence\n"), std::string::npos) << Written;
    // Neither other wording may appear: a copy of an input belongs to a stream without a loop, and
    // with one input the loop has no second channel to play its signal on.
    EXPECT_EQ(Written.find("a copy of input"), std::string::npos) << Written;
    EXPECT_EQ(Written.find("loop's signal"), std::string::npos) << Written;
    const std::string Document = Json(Report);
    for (const char* Part : {"\"channel\": 2,\n          \"carries\": \"silence\",\n"
                             "          \"input\": null\n",
                             "\"channel\": 4,\n          \"carries\": \"silence\",\n"})
        EXPECT_NE(Document.find(Part), std::string::npos) << Part << " in\n" << Document;
    // With as many inputs as outputs the list is written empty, not left out.
    EXPECT_NE(Json(Worked(false)).find("\"extra_outputs\": [],"), std::string::npos);
}

// "all four" only when all four ran; fewer are named by number, and an
// interrupted check counts against those chosen.
TEST(CheckReport, TheVerdictCountsTheConfigurationsChosen)
{
    // Each mask has one bit for each configuration: 0b1110 is 1, 2 and 3. A single one is named
    // without a count, two or three by count and numbers, and four in words.
    const std::pair<unsigned, std::string> Cases[] = {
        {0xFu, "Check passed: all four configurations worked on input device 0"},
        {0b1001u, "Check passed: all 2 configurations (0, 3) worked on input device 0"},
        {0b1110u, "Check passed: all 3 configurations (1, 2, 3) worked on input device 0"},
        {0b0100u, "Check passed: configuration 2 worked on input device 0"},
    };
    for (const auto& [Layouts, Start] : Cases) {
        TCheckReport Report = Worked(false);
        Report.Stream.Layouts = Layouts;
        // Keeps the configurations whose bit is set, so that those that ran are exactly those
        // chosen and the check counts as complete.
        std::erase_if(Report.Configurations, [Layouts](const TConfigurationReport& C) {
            return (Layouts & (1u << C.Number)) == 0;
        });
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the sentence.
        EXPECT_EQ(Verdict(Report).rfind(Start, 0), 0u) << Verdict(Report);
    }
    TCheckReport Interrupted = MonoInput(false);
    Interrupted.Interrupted = true;
    // Configurations 0 and 3 were chosen; without the last, one of two has run.
    Interrupted.Configurations.pop_back();
    EXPECT_EQ(Verdict(Interrupted),
              "Check interrupted: 1 of 2 configurations ran before the check was asked to stop.");
}

// A latency the library reports that no device can have is unknown, never
// a figure: not wrapped into a huge frame count, not a negative one.
TEST(CheckReport, ALatencyNoDeviceHasIsUnknown)
{
    // The believed range is 0 to 10 s with both ends included: 10.0 passes, 10.001 does not.
    // Infinities and NaN fail as well.
    const std::pair<double, bool> Cases[] = {
        {0.0, true},       {0.0058, true},     {10.0, true},
        {-0.001, false},   {10.001, false},    {1e300, false},
        {INFINITY, false}, {-INFINITY, false}, {std::nan(""), false},
    };
    for (const auto& [Seconds, Believed] : Cases) {
        EXPECT_EQ(ReportedLatency(Seconds).has_value(), Believed) << Seconds;
        EXPECT_EQ(LatencyFrames(Seconds, 44100.0).has_value(), Believed) << Seconds;
        TCheckReport Report = Worked(false);
        Report.Configurations.resize(1);
        Report.Configurations[0].Outcome.Figures.InputLatency = Seconds;
        const std::string Written = Text(Report);
        const std::string Document = Json(Report);
        // A believed value needs no more than the two checks above; the texts below are those of
        // an unknown latency.
        if (Believed)
            continue;
        // The output's latency is unharmed: each side is judged by itself, in the text, in frames
        // and in milliseconds.
        EXPECT_NE(Written.find("  latency: input unknown, output 512 frames (11.61 ms)\n"),
                  std::string::npos)
            << Seconds << "\n"
            << Written;
        EXPECT_NE(Document.find("\"latency_frames\": {\n        \"input\": null,\n"
                                "        \"output\": 512\n      },\n"
                                "      \"latency_ms\": {\n        \"input\": null,\n"),
                  std::string::npos)
            << Seconds << "\n"
            << Document;
    }
    // 0.0058 * 44100 = 255.78, rounded to the nearest frame and not cut to 255. A latency that is
    // already unknown stays unknown.
    EXPECT_EQ(LatencyFrames(0.0058, 44100.0), 256);
    EXPECT_FALSE(LatencyFrames(std::nullopt, 44100.0));
}

// Every input channel of the stream has its peak, in the text and the
// JSON alike, not only the first two.
TEST(CheckReport, EveryInputChannelHasItsPeak)
{
    TCheckReport Report = MonoInput(false);
    TConfigurationReport& Configuration = Report.Configurations.front();
    // The configuration's own channel count decides how many peaks are written; the figures alone
    // do not.
    Configuration.Setup.InputChannels = 5;
    for (int Channel = 0; Channel < 5; ++Channel)
        Configuration.Outcome.Figures.InputPeakDb[Channel] = -10.0 - Channel;
    // Silence in the middle, so the channel after it must still stand in its own place: -14 dBFS
    // as the fifth.
    Configuration.Outcome.Figures.InputPeakDb[3] = -INFINITY;
    const std::string Written = Text(Report);
    EXPECT_NE(Written.find("  input peak: -10.0 dBFS, -11.0 dBFS, -12.0 dBFS, silence, "
                           "-14.0 dBFS\n"),
              std::string::npos)
        << Written;
    EXPECT_NE(Json(Report).find("\"input_peak_dbfs\": [\n        -10,\n        -11,\n"
                                "        -12,\n        null,\n        -14\n      ],\n"
                                "      \"input_silence\": [\n        false,\n        false,\n"
                                "        false,\n        true,\n        false\n      ]"),
              std::string::npos)
        << Json(Report);
}

// A tab, a new line or a backslash in a name cannot split or join the
// fields and lines of the list.
TEST(ListReport, EscapesWhatWouldBreakItsLines)
{
    std::ostringstream Out;
    WriteListText(JackSystem(), Out);
    // The tabs left in the line separate its fields and the line breaks its devices. The leading
    // line break in the searched text ties the entry to the start of a line.
    EXPECT_NE(Out.str().find("\n  1 = Tab\\there\\nand C:\\\\out\tin: 0\tout: 2\t"),
              std::string::npos)
        << Out.str();
}

TEST(ListReport, WritesChannelCountsCompactly)
{
    // Neighbouring numbers join into a range and a gap starts a new one: 2, then 4 to 6, then 8.
    // The counts are given in ascending order.
    const struct {
        std::vector<int> Counts;
        const char* Written;
    } Cases[] = {{{}, ""},
                 {{1}, "1"},
                 {{1, 2, 3, 4, 5, 6, 7, 8}, "1-8"},
                 {{1, 3}, "1, 3"},
                 {{2, 4, 5, 6, 8}, "2, 4-6, 8"}};
    for (const auto& Case : Cases)
        EXPECT_EQ(ChannelRanges(Case.Counts), Case.Written);
}

// What --list --formats found: a side whose channels were asked only in
// part, a part that took nothing with the library's reason, and a probe
// cut short whose unfinished parts are left out, not written as empty.
TEST(ListReport, WritesWhatEachSideAcceptsAndWhereTheProbeStopped)
{
    TAudioSystem System = JackSystem();
    // More channels than the probe asks for: 64 of 128 makes the text add "(asked up to 64 of
    // 128)". Device 1 was asked for both of its two, so its line says nothing of the kind.
    System.Devices[0].MaxInputChannels = 128;
    // Stands in for the probe of a real device; the text's and the JSON's writer are both given
    // it, so both report the same answers.
    const TAcceptsProbe Probe = [](const TDeviceFacts& Device) {
        TDeviceAccepts Accepts;
        if (Device.Index == 0) {
            TSideAccepts Input;
            Input.Rates = std::vector<double>{44100, 48000};
            // 3 is missing, which splits the text's range into 1-2 and 4-6; the JSON lists the
            // numbers one by one.
            Input.Channels = std::vector<int>{1, 2, 4, 5, 6};
            Input.ChannelsAsked = 64;
            // An empty list means that the formats were asked and none accepted, written as "none"
            // with the reason. A list that is not set means the question was not finished, as with
            // the output's rates and formats below.
            Input.Formats = std::vector<TSampleFormat>{};
            Input.Refusal = TFormatAnswer{paDeviceUnavailable, "Device unavailable", {}};
            Accepts.Input = Input;
            Accepts.Seconds = 0.5;
        } else {
            TSideAccepts Output;
            Output.Channels = std::vector<int>{1, 2};
            Output.ChannelsAsked = 2;
            Accepts.Output = Output;
            // The text then leaves out the unfinished parts and says after how long the probe
            // stopped; the JSON writes them as null.
            Accepts.CutShort = true;
            Accepts.Seconds = 10.0;
        }
        return Accepts;
    };
    std::ostringstream Text;
    WriteListText(System, Text, Probe);
    for (const char* Line :
         {"  0 = system\tin: 128\tout: 0\t44100 Hz\tlow latency in: 5.8 ms\tout: 5.8 ms\t(default "
          "input)\n"
          "    input\trates: 44100, 48000 Hz\tchannels: 1-2, 4-6 (asked up to 64 of 128)\t"
          "formats: none (Device unavailable, -9985)\n  1 = ",
          "\t(default output)\n    output\tchannels: 1-2\tprobe cut short after 10.0 s\n"})
        EXPECT_NE(Text.str().find(Line), std::string::npos) << Line << " in\n" << Text.str();

    std::ostringstream Json;
    WriteListJson(System, Json, Probe);
    std::string Document = Json.str();
    // One line, so that the members can be found in their order.
    std::string Flat;
    // Spaces go too, even those inside strings, which is why the refusal below is searched for as
    // "Deviceunavailable".
    for (const char C : Document)
        if (C != '\n' && C != ' ')
            Flat += C;
    for (const char* Part :
         {"\"accepts\":{\"input\":{\"rates\":[44100,48000],\"channels\":[1,2,4,5,6],"
          "\"channels_asked\":64,\"formats\":[],\"refusal\":{\"code\":-9985,\"text\":"
          "\"Deviceunavailable\",\"host_error\":null}},\"output\":null,\"cut_short\":false,",
          "\"accepts\":{\"input\":null,\"output\":{\"rates\":null,\"channels\":[1,2],"
          "\"channels_asked\":2,\"formats\":null,\"refusal\":null},\"cut_short\":true,"
          "\"seconds\":10}"})
        EXPECT_NE(Flat.find(Part), std::string::npos) << Part << " in\n" << Document;
}

} // namespace

namespace {

// The passed verdict counts the channels the loop brought back.
TEST(CheckReport, ThePassedVerdictNamesTheChannelsLooped)
{
    const std::pair<int, const char*> Cases[] = {
        {1, "the signal came back on its one channel bit for bit (delay 128 frames"},
        {2, "the signal came back on both channels bit for bit (delay 128 frames"},
        {4, "the signal came back on all 4 channels bit for bit (delay 128 frames"},
    };
    for (const auto& [Channels, Words] : Cases) {
        // The exact report, since only that one has a loop result to fill in.
        TCheckReport Report = Worked(true);
        for (TConfigurationReport& Configuration : Report.Configurations) {
            TLoopResult& Loop = *Configuration.Outcome.Loop;
            // The count in the sentence comes from the loop's result: the set-ups still have two
            // inputs and two outputs when four channels are reported here.
            Loop.ChannelCount = Channels;
            for (int Channel = 0; Channel < Channels; ++Channel) {
                // Each channel came back on the input of its own number, all with the same delay,
                // so the sentence can give a single delay for them.
                Loop.Channels[Channel].From = Channel;
                Loop.Channels[Channel].DelayFrames = 128;
            }
        }
        EXPECT_NE(Verdict(Report).find(Words), std::string::npos) << Verdict(Report);
    }
}

} // namespace
