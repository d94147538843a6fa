// SPDX-License-Identifier: MIT

// The program's loopback measurement held to the truth: the test's own
// JACK client sits in the loop between the program's output and input and
// applies one known fault per configuration (an extra delay, a dropout or
// an insertion of 1 or 4410 frames, a turned polarity, a gain of 6 dB
// either way, noise, a drift of 20 or 200 ppm, a delay of two seconds),
// and the JSON report of `tandemo --check --loopback` must give back each
// fault's figures.

#include <gtest/gtest.h>
#include <portaudio.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "jack/FaultLoop.h"
#include "jack/JackServer.h"
#include "loopback/LoopAnalysis.h"
#include "support/ProgramRun.h"

namespace {

testing::Environment* const Leftovers = testing::AddGlobalTestEnvironment(new TJackLeftovers);

constexpr int ProgramBoundMs = 120000;
// Seconds per configuration: room for a break at 0.8 s with frames after it,
// three steps of a 20 ppm drift and a loop of two seconds' delay.
constexpr const char* Seconds = "3";
constexpr std::int64_t At = 35280; // 0.8 s into the stream

// What the report must say of a configuration, beyond the delay of the
// loop itself: the frames added to it before and after the break.
struct TTruth {
    std::int64_t Before = 0;
    std::int64_t After = 0;
    std::int64_t Lost = 0;
    std::int64_t Inserted = 0;
    bool Inverted[2] = {};
    double LevelDb[2] = {0.0, 0.0};
    double DriftPpm = 0.0;
    // Level to within this many decibels.
    double LevelWithin = 0.02;
};

struct TRow {
    TFault Fault;
    TTruth Truth;
};

std::string Fixed(double Value)
{
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.2f", Value);
    return Text;
}

class FaultTable : public testing::Test {
protected:
    void SetUp() override
    {
        Server = std::make_unique<TJackServer>(Scratch);
        ASSERT_TRUE(Server->Start()) << Server->Failure();
        Environment = std::make_unique<TJackEnvironment>(Server->Name());
    }

    // Runs a check through a loop with the faults of Rows, one per
    // configuration, and holds each configuration's report to its truth.
    void Check(const std::vector<TRow>& Rows, bool Exact)
    {
        std::vector<TFault> Faults;
        for (const TRow& Row : Rows)
            Faults.push_back(Row.Fault);
        TFaultLoop Loop(Faults);
        ASSERT_TRUE(Loop.Open());
        ASSERT_GE(Loop.Feedback(), 0) << "nothing came back through the fault loop's own ports";
        std::vector<std::string> Arguments = {"--check", "--host-api", "JACK",  "--seconds",
                                              Seconds,   "--loopback", "--json"};
        if (Exact)
            Arguments.push_back("--exact");
        const TProgramRun Run =
            RunProgram(TANDEMO_PROGRAM, Arguments, ProgramBoundMs, {"DISPLAY", "WAYLAND_DISPLAY"},
                       {{"QT_QPA_PLATFORM", "xcb"}}, [&] { Loop.Poll(); });
        ASSERT_NE(Run.Status, -1) << "tandemo did not end";
        EXPECT_EQ(Loop.Streams(), 4);
        QJsonParseError Error{};
        const QJsonDocument Document =
            QJsonDocument::fromJson(QByteArray::fromStdString(Run.Out), &Error);
        ASSERT_EQ(Error.error, QJsonParseError::NoError) << Run.Out << Run.Err;
        const QJsonArray Configurations = Document["configurations"].toArray();
        ASSERT_EQ(Configurations.size(), 4);
        for (std::size_t K = 0; K < Rows.size(); ++K) {
            const TRow& Row = Rows[K];
            const TTruth& Truth = Row.Truth;
            const QJsonObject Configuration = Configurations.at(qsizetype(K)).toObject();
            const QJsonObject Report = Configuration["loopback"].toObject();
            const std::string Text = QJsonDocument(Report).toJson().toStdString();
            SCOPED_TRACE(std::string(Row.Fault.Name) + (Exact ? ", exact" : "") + ":\n" + Text);
            // The loop's own delay: JACK's feedback and the stream's
            // buffering on each side.
            const std::int64_t Own = Loop.Feedback() +
                                     Configuration["latency_frames"]["input"].toInt(-1) +
                                     Configuration["latency_frames"]["output"].toInt(-1);
            const QJsonArray Channels = Report["channels"].toArray();
            const QJsonArray Events = Report["events"].toArray();
            const std::int64_t Delay = Report["delay_frames"].toInteger(-1);
            // A drifting loop is given the delay it started with.
            EXPECT_EQ(Delay, Own + (Truth.DriftPpm != 0.0 ? Truth.Before : Truth.After));
            EXPECT_FALSE(Report["channel_missing"].toBool(true));
            EXPECT_FALSE(Report["channels_swapped"].toBool(true));
            EXPECT_EQ(Report["lost_frames"].toInteger(-1), Truth.Lost);
            EXPECT_EQ(Report["inserted_frames"].toInteger(-1), Truth.Inserted);
            if (Truth.Lost > 0 || Truth.Inserted > 0) {
                EXPECT_EQ(Events.size(), 1);
                const QJsonObject Event = Events.at(0).toObject();
                EXPECT_EQ(Event["delay_before_frames"].toInteger(-1), Own + Truth.Before);
                EXPECT_EQ(Event["delay_after_frames"].toInteger(-1), Own + Truth.After);
                // The break lies where the stream had passed At frames
                // through the loop, which it joined after the stream began.
                EXPECT_GT(Event["at_frame"].toInteger(-1), At);
                EXPECT_LT(Event["at_frame"].toInteger(-1), At + 44100);
            } else {
                EXPECT_EQ(Events.size(), 0);
            }
            EXPECT_NEAR(Report["drift_ppm"].toDouble(), Truth.DriftPpm,
                        0.05 * std::abs(Truth.DriftPpm));
            std::string Levels, Inverted, Residuals;
            for (int C = 0; C < 2; ++C) {
                const QJsonObject Channel = Channels.at(C).toObject();
                // Channels count from 1, as in the text.
                EXPECT_EQ(Channel["from"].toInt(-1), C + 1);
                EXPECT_EQ(Channel["inverted"].toBool(), Truth.Inverted[C]) << "channel " << C;
                if (!Exact) {
                    EXPECT_NEAR(Channel["level_db"].toDouble(), Truth.LevelDb[C], Truth.LevelWithin)
                        << "channel " << C;
                }
                Levels += (C > 0 ? " / " : "") + Fixed(Channel["level_db"].toDouble());
                Inverted += Channel["inverted"].toBool() ? "inverted " : "";
                Residuals += (C > 0 ? " / " : "") + Fixed(Channel["residual_db"].toDouble());
                // Added noise is something besides the signal; no other
                // fault here leaves that much.
                if (!Exact) {
                    EXPECT_EQ(Channel["residual_db"].toDouble(1e9) > tandemo::ForeignSignalDb,
                              Row.Fault.Noise > 0.0)
                        << "channel " << C;
                }
            }
            const bool Changed = Truth.Inverted[0] || Truth.Inverted[1];
            if (Exact) {
                EXPECT_EQ(Report["exact"].toBool(), !Changed);
                EXPECT_EQ(Report["changed_frames"].toInteger() > 0, Changed);
            }
            // One judgement of the loop, the configuration's: frames lost,
            // inserted or drifted away fail it, and so does a turned
            // polarity when it is asked for bit for bit.
            const bool Worked = Truth.Lost == 0 && Truth.Inserted == 0 && Truth.DriftPpm == 0.0 &&
                                !(Exact && Changed);
            EXPECT_EQ(Configuration["worked"].toBool(!Worked), Worked);
            EXPECT_FALSE(Report.contains("passed"));
            bool ForeignNote = false;
            for (const QJsonValue Note : Configuration["notes"].toArray())
                ForeignNote = ForeignNote || Note.toString().startsWith("something besides");
            EXPECT_EQ(ForeignNote, !Exact && Row.Fault.Noise > 0.0);
            std::cout << "[ fault ] " << Row.Fault.Name << (Exact ? " (exact)" : "")
                      << " | truth: delay " << Own + Truth.Before;
            if (Truth.After != Truth.Before)
                std::cout << " then " << Own + Truth.After;
            std::cout << ", lost " << Truth.Lost << ", inserted " << Truth.Inserted << ", drift "
                      << Truth.DriftPpm << " ppm, level " << Fixed(Truth.LevelDb[0]) << " / "
                      << Fixed(Truth.LevelDb[1]) << " dB"
                      << (Truth.Inverted[1] ? ", channel 2 inverted" : "") << " | reported: delay "
                      << Delay << ", settling " << Report["settling_frames"].toInteger(-1)
                      << ", lost " << Report["lost_frames"].toInteger(-1) << ", inserted "
                      << Report["inserted_frames"].toInteger(-1) << ", changed "
                      << Report["changed_frames"].toInteger(-1) << ", drift "
                      << Report["drift_ppm"].toDouble() << " ppm, level " << Levels
                      << " dB, residual " << Residuals << " dB " << Inverted
                      << (Configuration["worked"].toBool() ? "worked" : "failed") << "\n";
        }
    }

    TScratchDir Scratch;
    std::unique_ptr<TJackServer> Server;
    std::unique_ptr<TJackEnvironment> Environment;
};

TEST_F(FaultTable, DelaysAndDropouts)
{
    Check({{{.Name = "none"}, {}},
           {{.Name = "extra delay 1000", .Delay = 1000}, {.Before = 1000, .After = 1000}},
           {{.Name = "1 frame dropped", .Delay = 1, .At = At, .Drop = 1},
            {.Before = 1, .After = 0, .Lost = 1}},
           {{.Name = "4410 frames dropped", .Delay = 4410, .At = At, .Drop = 4410},
            {.Before = 4410, .After = 0, .Lost = 4410}}},
          false);
}

TEST_F(FaultTable, InsertionsPolarityAndGain)
{
    Check({{{.Name = "1 frame of silence inserted", .At = At, .Insert = 1},
            {.After = 1, .Inserted = 1}},
           {{.Name = "4410 frames of silence inserted", .At = At, .Insert = 4410},
            {.After = 4410, .Inserted = 4410}},
           {{.Name = "channel 2 inverted", .Gain = {1.0, -1.0}}, {.Inverted = {false, true}}},
           {{.Name = "gain -6.02 / +6.02 dB", .Gain = {0.5, 2.0}}, {.LevelDb = {-6.0206, 6.0206}}}},
          false);
}

TEST_F(FaultTable, NoiseAndDrift)
{
    Check({{{.Name = "noise at -40 dBFS", .Noise = 0.01}, {.LevelWithin = 0.05}},
           {{.Name = "noise at -20 dBFS", .Noise = 0.1}, {.LevelWithin = 0.2}},
           {{.Name = "drift 200 ppm", .Delay = 64, .Every = 5000},
            {.Before = 64, .After = 64, .DriftPpm = -200.0}},
           {{.Name = "drift 20 ppm", .Delay = 64, .Every = 50000},
            {.Before = 64, .After = 64, .DriftPpm = -20.0}}},
          false);
}

TEST_F(FaultTable, LongDelayAndLoudness)
{
    Check({{{.Name = "extra delay 2 s", .Delay = 88200}, {.Before = 88200, .After = 88200}},
           {{.Name = "64 frames dropped", .Delay = 64, .At = At, .Drop = 64},
            {.Before = 64, .After = 0, .Lost = 64}},
           {{.Name = "64 frames of silence inserted", .At = At, .Insert = 64},
            {.After = 64, .Inserted = 64}},
           {{.Name = "gain 1e19 on channel 1", .Gain = {1e19, 1.0}}, {.LevelDb = {380.0, 0.0}}}},
          false);
}

TEST_F(FaultTable, BitForBit)
{
    Check({{{.Name = "none"}, {}},
           {{.Name = "64 frames dropped", .Delay = 64, .At = At, .Drop = 64},
            {.Before = 64, .After = 0, .Lost = 64}},
           {{.Name = "1 frame of silence inserted", .At = At, .Insert = 1},
            {.After = 1, .Inserted = 1}},
           {{.Name = "channel 2 inverted", .Gain = {1.0, -1.0}}, {.Inverted = {false, true}}}},
          true);
}

} // namespace
