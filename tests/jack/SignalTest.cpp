// SPDX-License-Identifier: MIT

// The command line on a private JACK server when its world is not kind:
// signals sent at different moments of a check, and standard descriptors
// closed at start. The real program, in a process group of its own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "jack/JackServer.h"
#include "support/Process.h"
#include "support/ProgramRun.h"

namespace {

testing::Environment* const Leftovers = testing::AddGlobalTestEnvironment(new TJackLeftovers);

std::size_t Count(const std::string& Text, const std::string& Part)
{
    std::size_t Found = 0;
    for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++Found;
    return Found;
}

// When a signal is sent, as the check's output or its time tells.
enum class TMoment { Initialising, Configuration0, Between, LastConfiguration };

struct TSignalRow {
    std::string Name;
    int Signal = SIGTERM;
    TMoment Moment = TMoment::Configuration0;
    bool Json = false;
    // A second signal half a second after the first, the server frozen
    // from the first on.
    bool Twice = false;
};

class Signals : public testing::TestWithParam<TSignalRow> {
protected:
    void SetUp() override
    {
        Server = std::make_unique<TJackServer>(Scratch);
        ASSERT_TRUE(Server->Start()) << Server->Failure();
        Environment = std::make_unique<TJackEnvironment>(Server->Name());
    }

    TScratchDir Scratch;
    std::unique_ptr<TJackServer> Server;
    std::unique_ptr<TJackEnvironment> Environment;
};

// A check of 3 s a configuration, sent a signal: it ends within the bound
// of a stream call with 128 + the signal, its report whole and valid, the
// configurations that ran in it and the interrupted one marked; a second
// signal ends it at once. The server is fine afterwards.
TEST_P(Signals, TheCheckEndsWithItsReportAndTheSignalsStatus)
{
    const TSignalRow& Row = GetParam();
    std::vector<std::string> Command{TANDEMO_PROGRAM, "--check",   "--host-api",
                                     "JACK",          "--seconds", "3"};
    if (Row.Json)
        Command.push_back("--json");
    double SentAt = -1.0;
    const auto Strike = [&](pid_t Child, double Seconds, const std::string& Out) {
        bool Now = false;
        switch (Row.Moment) {
        case TMoment::Initialising:
            Now = Seconds >= 0.25;
            break;
        case TMoment::Configuration0:
            Now = Seconds >= 2.0;
            break;
        case TMoment::Between:
            // Configuration 0's block is out: the next one is being opened.
            Now = Count(Out, "  verdict: ") == 1;
            break;
        case TMoment::LastConfiguration:
            Now = Seconds >= 11.0;
            break;
        }
        if (SentAt < 0 && Now) {
            SentAt = Seconds;
            // A frozen server holds the stream's stop for its whole bound:
            // only the second signal can end the program sooner.
            if (Row.Twice)
                kill(-Server->ProcessId(), SIGSTOP);
            kill(Child, Row.Signal);
        } else if (Row.Twice && SentAt >= 0 && Seconds >= SentAt + 0.5 && SentAt < 1e9) {
            kill(Child, Row.Signal);
            SentAt = 1e9 + SentAt;
        }
    };
    const TProgramRun Run = RunPiped(Command, 60.0, Strike);
    if (Row.Twice)
        kill(-Server->ProcessId(), SIGCONT);
    ASSERT_GE(SentAt, 0.0) << "the check ended before the signal\n" << Run.Out << Run.Err;
    const double Sent = SentAt >= 1e9 ? SentAt - 1e9 : SentAt;
    const double ToExit = Run.Seconds - Sent;

    bool Valid = false;
    int Configurations = -1;
    std::string Marked;
    if (Row.Json) {
        QJsonParseError Error{};
        const QJsonDocument Document =
            QJsonDocument::fromJson(QByteArray::fromStdString(Run.Out), &Error);
        Valid = Error.error == QJsonParseError::NoError && Document.isObject();
        const QJsonObject Report = Document.object();
        if (Report.contains("configurations")) {
            const QJsonArray List = Report["configurations"].toArray();
            Configurations = int(List.size());
            for (const QJsonValue& Configuration : List)
                if (Configuration["interrupted"].toBool())
                    Marked += std::to_string(Configuration["number"].toInt());
            // Whole means: marked interrupted, and not passed.
            Valid = Valid && Report["interrupted"].toBool() && !Report["passed"].toBool();
        } else {
            Valid = Valid && Report["error"]["code"].toString() == "interrupted";
            Configurations = 0;
        }
    } else {
        Valid = Run.Out.find("\nCheck interrupted: ") != std::string::npos && !Run.Out.empty() &&
                Run.Out.back() == '\n';
        Configurations = int(Count(Run.Out, "  verdict: "));
        for (int Number = 0; Number < 4; ++Number)
            if (Run.Out.find("Configuration " + std::to_string(Number)) != std::string::npos &&
                Run.Out.find("interrupted: the check was stopped") != std::string::npos &&
                Run.Out.rfind("Configuration " + std::to_string(Number)) <
                    Run.Out.find("interrupted: the check was stopped"))
                Marked = std::to_string(Number);
    }
    std::cout << "[ signal ] " << Row.Name << ": sent at " << Sent << " s, exit " << Run.Status
              << " after " << ToExit << " s, " << Configurations
              << " configurations reported, interrupted " << (Marked.empty() ? "-" : Marked)
              << ", report " << (Valid ? "whole" : "NOT whole") << '\n';

    EXPECT_EQ(Run.Status, 128 + Row.Signal) << Run.Out << Run.Err;
    if (Row.Twice) {
        // The second signal, half a second after the first, ends the
        // program at once, though the stream's stop still waits.
        EXPECT_LT(ToExit, 1.5);
    } else {
        // The hold ends at once; the stop and close have the bound of a
        // stream call each.
        EXPECT_LT(ToExit, 8.0);
        EXPECT_TRUE(Valid) << Run.Out << Run.Err;
        const std::string Expected = Row.Moment == TMoment::Configuration0      ? "0"
                                     : Row.Moment == TMoment::LastConfiguration ? "3"
                                                                                : Marked;
        EXPECT_EQ(Marked, Expected) << Run.Out;
        if (!Marked.empty()) {
            EXPECT_EQ(Configurations, std::stoi(Marked) + 1) << Run.Out;
        }
    }
    EXPECT_TRUE(Server->Answers()) << "the server did not survive the interrupted check";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, Signals,
    testing::Values(
        TSignalRow{"SIGTERM while initialising, JSON", SIGTERM, TMoment::Initialising, true},
        TSignalRow{"SIGINT in configuration 0, JSON", SIGINT, TMoment::Configuration0, true},
        TSignalRow{"SIGINT in configuration 0, text", SIGINT, TMoment::Configuration0, false},
        TSignalRow{"SIGTERM between configurations, text", SIGTERM, TMoment::Between, false},
        TSignalRow{"SIGHUP in the last configuration, JSON", SIGHUP, TMoment::LastConfiguration,
                   true},
        TSignalRow{"SIGTERM twice in configuration 0, JSON", SIGTERM, TMoment::Configuration0, true,
                   true}),
    [](const testing::TestParamInfo<TSignalRow>& Info) {
        std::string Name;
        for (const char Character : Info.param.Name)
            if (std::isalnum(static_cast<unsigned char>(Character)))
                Name += Character;
        return Name;
    });

// Started with standard input and error closed, and once with all three
// standard descriptors closed: nothing a library opens takes their place,
// the report is whole where it can be read, and the server and its other
// clients are unharmed.
TEST(ClosedDescriptors, TheReportIsWholeAndTheServerUnharmed)
{
    TScratchDir Scratch;
    TJackServer Server(Scratch);
    ASSERT_TRUE(Server.Start()) << Server.Failure();
    TJackEnvironment Environment(Server.Name());
    const std::string Check = std::string("exec \"$0\" --check --host-api JACK --seconds 1 --json");
    const TProgramRun Some =
        RunPiped({"sh", "-c", Check + " <&- 2>&-", TANDEMO_PROGRAM}, 60.0, nullptr);
    QJsonParseError Error{};
    const QJsonDocument Document =
        QJsonDocument::fromJson(QByteArray::fromStdString(Some.Out), &Error);
    EXPECT_EQ(Error.error, QJsonParseError::NoError) << Some.Out;
    EXPECT_EQ(Document.object()["configurations"].toArray().size(), 4) << Some.Out;
    EXPECT_TRUE(Some.Status == 0 || Some.Status == 1) << Some.Status;

    const TProgramRun None =
        RunPiped({"sh", "-c", Check + " <&- >&- 2>&-", TANDEMO_PROGRAM}, 60.0, nullptr);
    std::cout << "[ closed ] stdin and stderr closed: exit " << Some.Status
              << "; all three closed: exit " << None.Status << '\n';
    EXPECT_TRUE(None.Status == 0 || None.Status == 1) << None.Status;
    EXPECT_TRUE(Server.Answers());
    // Another client of the same user: it would crash on a metadata
    // database that a report had been written into.
    const TProgramRun After = RunPiped({TANDEMO_PROGRAM, "--list", "--json"}, 60.0, nullptr);
    EXPECT_EQ(After.Status, 0) << After.Err;
    EXPECT_NE(After.Out.find("JACK Audio Connection Kit"), std::string::npos) << After.Out;
}

} // namespace
