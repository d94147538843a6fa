// SPDX-License-Identifier: MIT

// --sweep on a private JACK server, and the progress line of a check and a
// sweep, with the loop's delay as it is found: the real program in a
// process of its own, its table, its JSON and its answer; on a
// pseudo-terminal, on pipes, and cut short by a signal.

#include <gtest/gtest.h>

#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jack/JackServer.h"
#include "jack/PortLoop.h"
#include "support/ProgramRun.h"
#include "support/SweepTable.h"
#include "support/TerminalRun.h"

namespace {

testing::Environment* const Leftovers = testing::AddGlobalTestEnvironment(new TJackLeftovers);

// A sweep of a few steps of a second or two, on a loaded machine; one that
// takes longer has hung.
constexpr double ProgramBoundSeconds = 120.0;

// The server's period: the sweeps below try buffers under it, at it and
// over it.
constexpr TJackServerOptions ServerAt{.Rate = 48000, .Period = 256};

const std::string EraseLine = "\r\x1b[K";

QJsonObject JsonOf(const std::string& Text)
{
    QJsonParseError Error{};
    const QJsonDocument Document = QJsonDocument::fromJson(QByteArray::fromStdString(Text), &Error);
    EXPECT_EQ(Error.error, QJsonParseError::NoError) << Error.errorString().toStdString() << " in\n"
                                                     << Text;
    return Document.object();
}

// A figure as the text prints it, to a tenth, whatever the locale.
std::string Tenth(const QJsonValue& Milliseconds)
{
    return QString::number(Milliseconds.toDouble(), 'f', 1).toStdString();
}

std::size_t Count(const std::string& Text, const std::string& Part)
{
    std::size_t Found = 0;
    for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++Found;
    return Found;
}

class Sweep : public testing::Test {
protected:
    void SetUp() override
    {
        Server = std::make_unique<TJackServer>(Scratch, ServerAt);
        ASSERT_TRUE(Server->Start()) << Server->Failure();
        Environment = std::make_unique<TJackEnvironment>(Server->Name());
    }

    static TProgramRun Tandemo(const std::vector<std::string>& Arguments,
                               const std::function<void()>& WhileRunning = {})
    {
        TProgramRun Run = RunProgram(TANDEMO_PROGRAM, Arguments, int(ProgramBoundSeconds * 1000),
                                     {"DISPLAY", "WAYLAND_DISPLAY"}, {}, WhileRunning);
        EXPECT_NE(Run.Status, -1) << "tandemo did not end within " << ProgramBoundSeconds << " s";
        return Run;
    }

    // A sweep at the server's rate, Seconds a step.
    static std::vector<std::string> SweepOf(const std::vector<std::string>& More,
                                            const std::string& Seconds = "1")
    {
        std::vector<std::string> Arguments{"--sweep", "--host-api", "JACK", "--rate",
                                           "48000",   "--seconds",  Seconds};
        Arguments.insert(Arguments.end(), More.begin(), More.end());
        return Arguments;
    }

    TScratchDir Scratch;
    std::unique_ptr<TJackServer> Server;
    std::unique_ptr<TJackEnvironment> Environment;
};

// Through a loop of the stream's own ports: a row per step in order, each
// clean at and over the server's period, the measured round trip never
// under what the library reports and longer for the longer buffer; the
// answer is the fewest frames that ran clean, with that row's figures; the
// JSON gives the same steps and the same answer in the same words.
TEST_F(Sweep, ThroughALoopTheTableTheJsonAndTheAnswerAgree)
{
    const std::vector<std::string> Arguments = SweepOf({"--frames", "64,256,1024", "--loopback"});
    std::vector<TSweepRow> Rows;
    {
        TPortLoop Cable;
        ASSERT_TRUE(Cable.Open());
        const TProgramRun Text = Tandemo(Arguments, [&] { Cable.Poll(); });
        std::cout << Text.Out;
        EXPECT_EQ(Text.Status, 0) << Text.Err;
        Rows = SweepRowsOf(Text.Out, true);
        ASSERT_EQ(Rows.size(), 3u) << Text.Out;
        const std::vector<int> Frames = {64, 256, 1024};
        const TSweepRow* Lowest = nullptr;
        for (std::size_t Step = 0; Step < Rows.size(); ++Step) {
            const TSweepRow& Row = Rows[Step];
            SCOPED_TRACE(std::to_string(Row.Frames) + " frames");
            EXPECT_EQ(Row.Frames, Frames[Step]);
            EXPECT_EQ(Row.Rate, "48000");
            EXPECT_EQ(Row.Layout, "ii");
            if (Row.Frames >= ServerAt.Period) {
                EXPECT_EQ(Row.Result, "clean") << Row.Why;
            }
            if (Row.Result != "clean")
                continue;
            if (Lowest == nullptr)
                Lowest = &Row;
            // A driver's hidden buffering is the difference; never below.
            EXPECT_GE(std::stod(Row.Measured), std::stod(Row.Reported));
            EXPECT_EQ(Row.Lost, "0");
        }
        EXPECT_GT(std::stod(Rows[2].Measured), std::stod(Rows[1].Measured));
        ASSERT_NE(Lowest, nullptr);
        EXPECT_EQ(LastLine(Text.Out),
                  "lowest buffer that ran clean: " + std::to_string(Lowest->Frames) +
                      " frames at 48000 Hz, round trip " + Lowest->Measured + " ms measured, " +
                      Lowest->Reported + " ms reported");
    }

    std::vector<std::string> WithJson = Arguments;
    WithJson.push_back("--json");
    TPortLoop Cable;
    ASSERT_TRUE(Cable.Open());
    const TProgramRun Json = Tandemo(WithJson, [&] { Cable.Poll(); });
    EXPECT_EQ(Json.Status, 0) << Json.Err;
    const QJsonObject Document = JsonOf(Json.Out);
    const QJsonArray Steps = Document["steps"].toArray();
    ASSERT_EQ(Steps.size(), 3) << Json.Out;
    std::optional<QJsonObject> Lowest;
    for (qsizetype Step = 0; Step < Steps.size(); ++Step) {
        const QJsonObject Figures = Steps.at(Step).toObject();
        EXPECT_EQ(Figures["frames_per_buffer"].toInt(), Rows[std::size_t(Step)].Frames);
        EXPECT_EQ(Figures["layout"].toString().toStdString(), "ii");
        // The library's own latency is the same in both runs.
        EXPECT_EQ(Tenth(Figures["reported_latency_ms"]["round_trip"]),
                  Rows[std::size_t(Step)].Reported);
        EXPECT_EQ(Figures["faults"].toArray().isEmpty(), Figures["worked"].toBool());
        if (Figures["worked"].toBool() && !Lowest)
            Lowest = Figures;
    }
    ASSERT_TRUE(Lowest) << Json.Out;
    const QJsonObject Answer = Document["answer"].toObject();
    EXPECT_EQ(Answer["frames_per_buffer"], (*Lowest)["frames_per_buffer"]);
    EXPECT_EQ(Answer["measured_round_trip_ms"], (*Lowest)["measured_round_trip_ms"]);
    EXPECT_TRUE(Document["passed"].toBool());
    EXPECT_EQ(
        Document["verdict"].toString().toStdString(),
        "lowest buffer that ran clean: " + std::to_string(Answer["frames_per_buffer"].toInt()) +
            " frames at 48000 Hz, round trip " + Tenth(Answer["measured_round_trip_ms"]) +
            " ms measured, " + Tenth(Answer["reported_round_trip_ms"]) + " ms reported");
}

// A loop that brings nothing back: no step ran clean, status 1, and the
// answer says so in the text and in the JSON.
TEST_F(Sweep, NoStepRanCleanEndsWithStatusOne)
{
    const std::vector<std::string> Arguments = SweepOf({"--frames", "256,512", "--loopback"});
    const TProgramRun Text = Tandemo(Arguments);
    EXPECT_EQ(Text.Status, 1) << Text.Out << Text.Err;
    const std::vector<TSweepRow> Rows = SweepRowsOf(Text.Out, true);
    ASSERT_EQ(Rows.size(), 2u) << Text.Out;
    for (const TSweepRow& Row : Rows) {
        EXPECT_EQ(Row.Result, "failed");
        EXPECT_NE(Row.Why.find("nothing came back"), std::string::npos) << Row.Why;
    }
    EXPECT_EQ(LastLine(Text.Out), "no buffer ran clean: none of 2 steps worked");

    std::vector<std::string> WithJson = Arguments;
    WithJson.push_back("--json");
    const TProgramRun Json = Tandemo(WithJson);
    EXPECT_EQ(Json.Status, 1) << Json.Err;
    const QJsonObject Document = JsonOf(Json.Out);
    EXPECT_FALSE(Document["passed"].toBool(true));
    EXPECT_TRUE(Document["answer"].isNull());
    EXPECT_EQ(Document["verdict"].toString().toStdString(),
              "no buffer ran clean: none of 2 steps worked");
}

// The pieces of what went to a terminal, split where the line was redrawn
// or erased: each is a drawing of the progress line (no line end in it) or
// report text written while no line was drawn.
std::vector<std::string> PiecesOf(const std::string& Terminal)
{
    std::vector<std::string> Pieces;
    std::size_t Begin = 0;
    for (std::size_t At; (At = Terminal.find(EraseLine, Begin)) != std::string::npos;
         Begin = At + EraseLine.size())
        Pieces.push_back(Terminal.substr(Begin, At - Begin));
    Pieces.push_back(Terminal.substr(Begin));
    return Pieces;
}

struct TProgressCase {
    std::string Name;
    std::vector<std::string> Arguments;
    // How every drawing of the line begins, and one that must be drawn.
    std::string Begins;
    std::string Drawn;
};

class Progress : public Sweep, public testing::WithParamInterface<TProgressCase> {};

// Standard error on a terminal: the line is drawn there and redrawn in
// place, the standard output on a pipe gets none of it; with both on the
// terminal, the line is taken away before each block and nothing of the
// report is written onto it; it is gone when the program ends.
TEST_P(Progress, IsDrawnOnTheTerminalAndNeverMixesIntoTheReport)
{
    const TProgressCase& Case = GetParam();
    std::vector<std::string> Command{TANDEMO_PROGRAM};
    Command.insert(Command.end(), Case.Arguments.begin(), Case.Arguments.end());

    const TTerminalRun ErrorOnly = RunOnTerminal(Command, ProgramBoundSeconds, {.Error = true});
    ASSERT_EQ(ErrorOnly.Failure, "");
    EXPECT_EQ(ErrorOnly.Status, 0) << ErrorOnly.Out << ErrorOnly.Terminal;
    EXPECT_EQ(ErrorOnly.Out.find_first_of("\r\x1b"), std::string::npos) << ErrorOnly.Out;
    EXPECT_NE(ErrorOnly.Terminal.find(EraseLine + Case.Drawn), std::string::npos)
        << ErrorOnly.Terminal;
    EXPECT_GE(Count(ErrorOnly.Terminal, EraseLine + Case.Begins), 4u)
        << "redrawn a few times a second\n"
        << ErrorOnly.Terminal;

    const TTerminalRun Both =
        RunOnTerminal(Command, ProgramBoundSeconds, {.Output = true, .Error = true});
    ASSERT_EQ(Both.Failure, "");
    EXPECT_EQ(Both.Status, 0) << Both.Terminal;
    const std::vector<std::string> Pieces = PiecesOf(Both.Terminal);
    std::string Report;
    for (std::size_t Piece = 0; Piece < Pieces.size(); ++Piece) {
        const std::string& Text = Pieces[Piece];
        if (Text.rfind(Case.Begins, 0) == 0) {
            EXPECT_EQ(Text.find('\n'), std::string::npos)
                << "report text written onto the line: " << Text;
            EXPECT_LT(Piece + 1, Pieces.size()) << "the line was left drawn at the end";
        } else {
            EXPECT_EQ(Text.find(Case.Begins), std::string::npos) << Text;
            Report += Text;
        }
    }
    // What is left once the drawings are taken out is the report, whole.
    EXPECT_NE(Report.find("\n\n"), std::string::npos);
    EXPECT_EQ(Report.back(), '\n') << Report;
    EXPECT_EQ(Report.find('\r'), std::string::npos) << Report;
}

INSTANTIATE_TEST_SUITE_P(
    CheckAndSweep, Progress,
    testing::Values(TProgressCase{"sweep",
                                  {"--sweep", "--host-api", "JACK", "--rate", "48000", "--seconds",
                                   "1", "--frames", "256,512"},
                                  "step ",
                                  "step 2 of 2, 512 frames at 48000 Hz: "},
                    TProgressCase{"check",
                                  {"--check", "--host-api", "JACK", "--rate", "48000", "--frames",
                                   "256", "--seconds", "1", "--layout", "ii,nn"},
                                  "configuration ",
                                  "configuration 2 of 2, 3 (nn): "}),
    [](const testing::TestParamInfo<TProgressCase>& Info) { return Info.param.Name; });

// With --loopback the line shows the loop as it goes: nothing back until
// the cable links the stream's ports, then the delay found, never dropped
// again, and at the end the delay the table reports for the step.
TEST_F(Sweep, ProgressLineShowsTheLoopsDelayOnceLinked)
{
    TPortLoop Cable;
    ASSERT_TRUE(Cable.Open());
    std::atomic<bool> Ended{false};
    std::thread Linking([&] {
        while (!Ended.load()) {
            Cable.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::vector<std::string> Command{TANDEMO_PROGRAM};
    const std::vector<std::string> Arguments = SweepOf({"--frames", "256", "--loopback"}, "2");
    Command.insert(Command.end(), Arguments.begin(), Arguments.end());
    const TTerminalRun Run = RunOnTerminal(Command, ProgramBoundSeconds, {.Error = true});
    Ended = true;
    Linking.join();
    ASSERT_EQ(Run.Failure, "");
    EXPECT_EQ(Run.Status, 0) << Run.Out << Run.Terminal;

    const std::string Begins = "step 1 of 1, 256 frames at 48000 Hz: ";
    const std::regex Delay("delay (\\d+) fr (\\d+\\.\\d) ms, (\\d+) lost, \\d+\\.\\d s of 2, ");
    bool Waited = false;
    std::string LastDelayMs;
    for (const std::string& Piece : PiecesOf(Run.Terminal)) {
        if (Piece.rfind(Begins, 0) != 0)
            continue;
        const std::string Loop = Piece.substr(Begins.size());
        if (Loop.rfind("nothing back yet, ", 0) == 0) {
            EXPECT_EQ(LastDelayMs, "") << "the delay found was dropped: " << Piece;
            Waited = true;
            continue;
        }
        std::smatch Match;
        if (std::regex_search(Loop, Match, Delay, std::regex_constants::match_continuous))
            LastDelayMs = Match[2];
        else
            ADD_FAILURE() << "neither waiting nor a delay: " << Piece;
    }
    EXPECT_TRUE(Waited) << Run.Terminal;
    ASSERT_NE(LastDelayMs, "") << "no delay shown once the loop was linked\n" << Run.Terminal;
    const std::vector<TSweepRow> Rows = SweepRowsOf(Run.Out, true);
    ASSERT_EQ(Rows.size(), 1u) << Run.Out;
    // A loop that lost frames may have found its delay again elsewhere; a
    // clean one keeps the delay it found first.
    if (Rows[0].Lost == "0") {
        EXPECT_EQ(LastDelayMs, Rows[0].Measured) << Run.Out << Run.Terminal;
    }
}

// No line where no person reads it, or where it was turned off: standard
// error on a pipe, or --quiet on a terminal. The report is the same.
TEST_F(Sweep, NoProgressLineOnAPipeNorWithQuiet)
{
    const std::vector<std::string> Arguments = SweepOf({"--frames", "256"});
    const TProgramRun Piped = Tandemo(Arguments);
    EXPECT_EQ(Piped.Status, 0) << Piped.Err;
    EXPECT_EQ(Piped.Err.find_first_of("\r\x1b"), std::string::npos) << Piped.Err;

    std::vector<std::string> Command{TANDEMO_PROGRAM};
    Command.insert(Command.end(), Arguments.begin(), Arguments.end());
    Command.push_back("--quiet");
    const TTerminalRun Quiet =
        RunOnTerminal(Command, ProgramBoundSeconds, {.Output = true, .Error = true});
    ASSERT_EQ(Quiet.Failure, "");
    EXPECT_EQ(Quiet.Status, 0) << Quiet.Terminal;
    EXPECT_EQ(Quiet.Terminal.find_first_of("\r\x1b"), std::string::npos) << Quiet.Terminal;
    EXPECT_EQ(SweepRowsOf(Quiet.Terminal, false).size(), 1u) << Quiet.Terminal;
}

class Interrupted : public Sweep, public testing::WithParamInterface<bool> {};

// SIGINT in the second step: status 130, the first step reported as it
// ran, the second marked interrupted, the rest not run and said so, and
// the answer from the step that ran.
TEST_P(Interrupted, BySigintTheStepsThatRanAreReported)
{
    const bool Json = GetParam();
    std::vector<std::string> Command{TANDEMO_PROGRAM};
    const std::vector<std::string> Arguments = SweepOf({"--frames", "256,512,1024"}, "2");
    Command.insert(Command.end(), Arguments.begin(), Arguments.end());
    if (Json)
        Command.push_back("--json");
    double SentAt = -1.0;
    double FirstRowAt = -1.0;
    const TProgramRun Run = RunPiped(
        Command, ProgramBoundSeconds, [&](pid_t Child, double Seconds, const std::string& Out) {
            // The second step is half way: a second after the first row
            // came out (for the JSON, which comes at the end, by the time:
            // a step of 2 s and its open and close).
            if (FirstRowAt < 0.0 && Out.find("  256      ii  ") != std::string::npos)
                FirstRowAt = Seconds;
            const bool Now =
                Json ? Seconds >= 3.5 : FirstRowAt >= 0.0 && Seconds >= FirstRowAt + 1.0;
            if (SentAt < 0.0 && Now) {
                SentAt = Seconds;
                kill(Child, SIGINT);
            }
        });
    ASSERT_GE(SentAt, 0.0) << Run.Out << Run.Err;
    EXPECT_EQ(Run.Status, 130) << Run.Out << Run.Err;
    if (Json) {
        const QJsonObject Document = JsonOf(Run.Out);
        const QJsonArray Steps = Document["steps"].toArray();
        ASSERT_EQ(Steps.size(), 2) << Run.Out;
        EXPECT_FALSE(Steps.at(0)["interrupted"].toBool(true));
        EXPECT_TRUE(Steps.at(1)["interrupted"].toBool());
        EXPECT_EQ(Document["end"].toString().toStdString(), "interrupted");
        EXPECT_FALSE(Document["passed"].toBool(true));
        return;
    }
    const std::vector<TSweepRow> Rows = SweepRowsOf(Run.Out, false);
    ASSERT_EQ(Rows.size(), 2u) << Run.Out;
    EXPECT_EQ(Rows[0].Frames, 256);
    EXPECT_EQ(Rows[1].Result, "failed");
    EXPECT_EQ(Rows[1].Why.rfind("interrupted after ", 0), 0u) << Rows[1].Why;
    EXPECT_NE(Run.Out.find("\nthe sweep was interrupted: 1 of 3 steps not run\n"),
              std::string::npos)
        << Run.Out;
    if (Rows[0].Result == "clean") {
        EXPECT_EQ(
            LastLine(Run.Out).rfind("lowest buffer that ran clean: 256 frames at 48000 Hz", 0), 0u)
            << Run.Out;
    }
}

INSTANTIATE_TEST_SUITE_P(TextAndJson, Interrupted, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "json" : "text";
                         });

} // namespace
