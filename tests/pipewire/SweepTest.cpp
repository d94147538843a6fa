// SPDX-License-Identifier: MIT

// --sweep --loopback on a private PipeWire server, through PortAudio's ALSA
// "pipewire" device with the null sink's monitor linked to the null source:
// the graph's quantum follows the stream's buffer, so the loop's measured
// delay grows with the buffer size, and the table, the JSON and the answer
// must tell the same. A loop under load may lose blocks: a step need not
// run clean, but what the reports say of it must agree.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pipewire/PipeWireLoop.h"
#include "pipewire/PipeWireServer.h"
#include "support/ProgramRun.h"
#include "support/SweepTable.h"

namespace {

// Two steps of 2 s with their opens and closes; one that takes longer than
// this on a loaded machine has hung.
constexpr int ProgramBoundMs = 60000;

constexpr int SmallFrames = 128;
constexpr int LargeFrames = 1024;
// At 128 frames the loop holds 512 to 1024 frames, at 1024 two buffers or
// more (see PipeWireLoop.h).
constexpr double LeastGrowthFrames = 1000.0;

const std::vector<std::string> SweepArguments{"--sweep",  "--loopback", "--host-api", "ALSA",
                                              "--input",  "pipewire",   "--output",   "pipewire",
                                              "--frames", "128,1024",   "--seconds",  "2"};

// A figure as the text prints it, to a tenth, whatever the locale.
std::string Tenth(const QJsonValue& Milliseconds)
{
    return QString::number(Milliseconds.toDouble(), 'f', 1).toStdString();
}

TProgramRun Tandemo(const std::vector<std::string>& Arguments)
{
    TProgramRun Run =
        RunProgram(TANDEMO_PROGRAM, Arguments, ProgramBoundMs, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_NE(Run.Status, -1) << "tandemo did not end within " << ProgramBoundMs << " ms";
    return Run;
}

// The answer line for the lowest clean step, as the text and the JSON's
// verdict write it.
std::string AnswerText(const std::string& Frames, const std::string& Rate,
                       const std::string& Measured, const std::string& Reported)
{
    return "lowest buffer that ran clean: " + Frames + " frames at " + Rate + " Hz, round trip " +
           Measured + " ms measured, " + Reported + " ms reported";
}

const std::string NoneRanClean = "no buffer ran clean: none of 2 steps worked";

TEST(SweepPipeWire, TheDelayGrowsWithTheBufferAndTheReportsAgree)
{
    TPipeWireServer Server;
    ASSERT_TRUE(Server.Start()) << Server.Failure();
    TPipeWireLoop Loop(Server);
    ASSERT_TRUE(Loop.Make()) << Loop.Failure();

    // The table: a row per step, in order, each with the loop's delay.
    const TProgramRun Text = Tandemo(SweepArguments);
    std::cout << Text.Out << "[ sweep ] wall time " << Text.Seconds << " s for "
              << 2 * std::stod(SweepArguments.back()) << " s of steps\n";
    EXPECT_TRUE(Text.Status == 0 || Text.Status == 1) << Text.Out << Text.Err;
    const std::vector<TSweepRow> Rows = SweepRowsOf(Text.Out, true);
    ASSERT_EQ(Rows.size(), 2u) << Text.Out;
    EXPECT_EQ(Rows[0].Frames, SmallFrames);
    EXPECT_EQ(Rows[1].Frames, LargeFrames);
    const TSweepRow* Clean = nullptr;
    for (const TSweepRow& Row : Rows) {
        SCOPED_TRACE(std::to_string(Row.Frames) + " frames");
        EXPECT_EQ(Row.Rate, Rows[0].Rate);
        EXPECT_EQ(Row.Layout, "ii");
        EXPECT_TRUE(Row.Result == "clean" || Row.Result == "failed") << Row.Result;
        EXPECT_NE(Row.Reported, "-");
        ASSERT_NE(Row.Measured, "-") << "nothing came back\n" << Text.Out;
        if (Row.Result == "clean" && Clean == nullptr)
            Clean = &Row;
    }
    const double TextRate = std::stod(Rows[0].Rate);
    EXPECT_GE(std::stod(Rows[1].Measured) - std::stod(Rows[0].Measured),
              LeastGrowthFrames / TextRate * 1000.0 - 0.05)
        << Text.Out;
    // Status 0 when a step ran clean, with the answer from the first.
    EXPECT_EQ(Text.Status, Clean != nullptr ? 0 : 1) << Text.Out;
    EXPECT_EQ(LastLine(Text.Out), Clean != nullptr
                                      ? AnswerText(std::to_string(Clean->Frames), Clean->Rate,
                                                   Clean->Measured, Clean->Reported)
                                      : NoneRanClean);

    // The JSON of a second sweep: the same steps with both figures each.
    std::vector<std::string> WithJson = SweepArguments;
    WithJson.push_back("--json");
    const TProgramRun Json = Tandemo(WithJson);
    EXPECT_TRUE(Json.Status == 0 || Json.Status == 1) << Json.Out << Json.Err;
    QJsonParseError Error{};
    const QJsonDocument Parsed =
        QJsonDocument::fromJson(QByteArray::fromStdString(Json.Out), &Error);
    ASSERT_EQ(Error.error, QJsonParseError::NoError) << Error.errorString().toStdString() << " in\n"
                                                     << Json.Out;
    const QJsonObject Document = Parsed.object();
    const QJsonArray Steps = Document["steps"].toArray();
    ASSERT_EQ(Steps.size(), 2) << Json.Out;
    std::vector<double> MeasuredFrames;
    QJsonObject FirstWorked;
    for (qsizetype Step = 0; Step < Steps.size(); ++Step) {
        const QJsonObject Figures = Steps.at(Step).toObject();
        const TSweepRow& Row = Rows[std::size_t(Step)];
        SCOPED_TRACE(std::to_string(Row.Frames) + " frames");
        EXPECT_EQ(Figures["frames_per_buffer"].toInt(), Row.Frames);
        EXPECT_EQ(QString::number(Figures["rate"].toDouble()).toStdString(), Row.Rate);
        EXPECT_EQ(Figures["layout"].toString().toStdString(), Row.Layout);
        EXPECT_FALSE(Figures["interrupted"].toBool(true));
        // The library's latency follows from the set-up, the same in both
        // runs; the measured delay moves from one stream to the next.
        ASSERT_TRUE(Figures["reported_latency_ms"]["round_trip"].isDouble()) << Json.Out;
        EXPECT_EQ(Tenth(Figures["reported_latency_ms"]["round_trip"]), Row.Reported);
        ASSERT_TRUE(Figures["measured_round_trip_frames"].isDouble()) << Json.Out;
        const double Frames = Figures["measured_round_trip_frames"].toDouble();
        EXPECT_NEAR(Figures["measured_round_trip_ms"].toDouble(),
                    Frames / Figures["rate"].toDouble() * 1000.0, 1e-6);
        EXPECT_TRUE(Figures["lost_frames"].isDouble()) << Json.Out;
        EXPECT_TRUE(Figures["inserted_frames"].isDouble()) << Json.Out;
        EXPECT_EQ(Figures["faults"].toArray().isEmpty(), Figures["worked"].toBool());
        MeasuredFrames.push_back(Frames);
        if (Figures["worked"].toBool() && FirstWorked.isEmpty())
            FirstWorked = Figures;
    }
    std::cout << "[ sweep ] measured in the JSON run: " << MeasuredFrames[0] << " frames at "
              << SmallFrames << ", " << MeasuredFrames[1] << " frames at " << LargeFrames << '\n';
    EXPECT_GE(MeasuredFrames[1] - MeasuredFrames[0], LeastGrowthFrames) << Json.Out;
    const bool Passed = !FirstWorked.isEmpty();
    EXPECT_EQ(Document["passed"].toBool(!Passed), Passed) << Json.Out;
    EXPECT_EQ(Json.Status, Passed ? 0 : 1) << Json.Out;
    const QJsonValue Answer = Document["answer"];
    if (!Passed) {
        EXPECT_TRUE(Answer.isNull()) << Json.Out;
        EXPECT_EQ(Document["verdict"].toString().toStdString(), NoneRanClean);
        return;
    }
    EXPECT_EQ(Answer["frames_per_buffer"], FirstWorked["frames_per_buffer"]);
    EXPECT_EQ(Answer["measured_round_trip_ms"], FirstWorked["measured_round_trip_ms"]);
    EXPECT_EQ(Answer["reported_round_trip_ms"],
              FirstWorked["reported_latency_ms"].toObject()["round_trip"]);
    EXPECT_EQ(Document["verdict"].toString().toStdString(),
              AnswerText(std::to_string(Answer["frames_per_buffer"].toInt()),
                         QString::number(Answer["rate"].toDouble()).toStdString(),
                         Tenth(Answer["measured_round_trip_ms"]),
                         Tenth(Answer["reported_round_trip_ms"])));
}

} // namespace
