// SPDX-License-Identifier: MIT

// The server dying under the program: under a running stream, and between
// two presses. The program runs in a process of its own (ProgramProcess.h),
// so that the test can give up on a library call that does not return.

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "jack/EndToEnd.h"
#include "jack/ProgramProcess.h"
#include "Tandemomain/SharedState.h"

namespace {

// Callbacks of a running stream come every 1.5 ms on the test's server; a
// stream whose callbacks stay away this long has stopped.
constexpr double StillSeconds = 0.5;

// The program of the fault tests below (ProgramProcess.h); run only as that.
TEST_F(EndToEnd, DISABLED_ProgramUnderServerFaults)
{
    const char* LogFile = std::getenv(LogVariable);
    if (LogFile == nullptr)
        GTEST_SKIP() << "runs only as the program's process of a fault test";
    OpenWindow();
    const auto Report = [](const std::string& Line) {
        const std::string Text = Line + "\n";
        return write(ReportDescriptor, Text.data(), Text.size()) > 0;
    };
    const auto SaveLog = [&](const char* Suffix) {
        QFile Out(QString::fromUtf8(LogFile) + Suffix);
        if (Out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            Out.write(Form->Memo1->Lines().join('\n').toUtf8());
    };
    Report("ready");

    std::string Command;
    for (char Letter = 0; read(CommandDescriptor, &Letter, 1) == 1;) {
        if (Letter != '\n') {
            Command += Letter;
            continue;
        }
        if (Command == "close") {
            // Through the window system, as a user's click arrives: only a
            // window whose event loop runs takes it.
            QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, {},
                              Form->Button1->geometry().center());
            Report(WaitFor([&] { return !Form->isVisible(); }) ? "closed" : "still open");
            break;
        }
        // "hold" keeps the first "go on ?" box up until "release" comes.
        const bool Hold = Command == "press hold";
        bool Announced = false;
        bool Stopped = false;
        bool Held = false;
        // The run keeps its stream to itself: that the stream no longer runs
        // shows in the stream clock its callbacks publish, which stops.
        const auto ClockNow = [] {
            const std::optional<double> Time = StreamClock.Read();
            return Time ? std::bit_cast<std::uint64_t>(*Time) : std::uint64_t(0);
        };
        std::uint64_t Clock = ClockNow();
        double Moved = MonotonicSeconds();
        Answerer->MaxWaitMs = 600000;
        Answerer->MayDismiss = [&](const SeenBox& Box, QMessageBox*) {
            if (!Hold || Box.Text != GoOn || Held)
                return true;
            if (!Announced) {
                Announced = Report("running");
                return false;
            }
            if (ClockNow() != Clock) {
                Clock = ClockNow();
                Moved = MonotonicSeconds();
            }
            if (!Stopped && MonotonicSeconds() - Moved > StillSeconds)
                Stopped = Report("stopped");
            pollfd Wait{CommandDescriptor, POLLIN, 0};
            if (poll(&Wait, 1, 0) <= 0)
                return false;
            std::string Release;
            for (char C = 0; read(CommandDescriptor, &C, 1) == 1 && C != '\n';)
                Release += C;
            Held = true;
            SaveLog(HeldSuffix);
            Report("dismissing");
            return true;
        };
        PressTest();
        Answerer->MayDismiss = nullptr;
        SaveLog("");
        Report("ended");
        Command.clear();
    }
    // Ends as the program does once its window has closed: the window goes,
    // the library is never terminated (it may hold a client of a server that
    // is gone), and the process exits normally.
    Answerer.reset();
    Form.reset();
    std::fflush(stdout);
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

class ServerFault : public EndToEnd {
protected:
    void SetUp() override
    {
        LogFile = Scratch.Path() + "/program.log";
        StartServer(2);
        if (HasFatalFailure())
            return;
        Program = std::make_unique<TProgramProcess>(LogFile);
        ASSERT_TRUE(Program->Started());
        ASSERT_EQ(Program->Next(30), "ready") << "the program did not open its window";
    }
    void TearDown() override
    {
        Program.reset();
        EndToEnd::TearDown();
    }
    std::string LogFile;
    std::unique_ptr<TProgramProcess> Program;
};

// How long the test waits for a Test press to end once the server is gone.
constexpr double PressBound = 5.0;

// The user's whole path when the server dies under a running stream: the
// box is dismissed, the press ends at once with the error block, the window
// still takes clicks, and Close ends the program normally, leaving nothing
// behind. (The library would wait ten minutes to stop such a stream, and
// fail an assertion closing it.)
TEST_F(ServerFault, TheServerDiesWhileAStreamRuns)
{
    Program->Send("press hold");
    ASSERT_EQ(Program->Next(30), "running");
    Server->Kill();
    // A user reaches the box after the library has heard of the loss.
    ASSERT_EQ(Program->Next(10), "stopped") << "the library did not hear its server go";
    Program->Send("release");
    ASSERT_EQ(Program->Next(10), "dismissing");
    const double Dismissed = MonotonicSeconds();
    const QStringList Before = ReadLog(LogFile + HeldSuffix);
    EXPECT_EQ(Before.mid(Before.size() - 6), ConfigurationBlock(0, false, false))
        << "configuration 0 was running";

    const std::optional<std::string> Ended = Program->Next(PressBound);
    const double Waited = MonotonicSeconds() - Dismissed;
    ASSERT_TRUE(Program->Running()) << "the program crashed when its server died";
    ASSERT_EQ(Ended, "ended") << "the press had not ended " << Waited
                              << " s after the box was dismissed";
    const QStringList Log = ReadLog(LogFile);
    EXPECT_EQ(Log, Before + LibraryErrorBlock(paDeviceUnavailable));
    std::cout << "[ fault ] the server died under configuration 0: the press ended " << Waited
              << " s after \"go on ?\" was dismissed, with the " << Ending(Log).toStdString()
              << '\n';

    Program->Send("close");
    EXPECT_EQ(Program->Next(10), "closed") << "the window did not take the Close click";
    const pid_t Group = Program->ProcessId();
    EXPECT_EQ(Program->Wait(10), 0) << "Close did not end the program normally";
    EXPECT_EQ(kill(-Group, 0), -1) << "a process of the program's group is still there";
    std::vector<std::string> Left;
    for (const std::string& Entry : JackEntries())
        if (Entry.find(Server->Name()) != std::string::npos)
            Left.push_back(Entry);
    EXPECT_EQ(Left, std::vector<std::string>{}) << "files of the test's server left behind";
}

TEST_F(ServerFault, TheServerDiesAndComesBackBetweenTwoPresses)
{
    Program->Send("press");
    ASSERT_EQ(Program->Next(30), "ended");
    const QStringList First = ReadLog(LogFile);
    EXPECT_EQ(Ending(First), "completion line") << First.join('\n').toStdString();
    std::cout << "[ fault ] the first press completed with the warning \""
              << WarningBeforeCompletion(First).toStdString() << "\"\n";

    Server->Kill();
    ASSERT_TRUE(Server->Start()) << Server->Failure();
    const double Pressed = MonotonicSeconds();
    Program->Send("press");
    const std::optional<std::string> Ended = Program->Next(PressBound);
    ASSERT_TRUE(Program->Running()) << "the program crashed on the restarted server";
    ASSERT_EQ(Ended, "ended") << "the press did not end within " << PressBound << " s";
    const QStringList Second = ReadLog(LogFile);
    const QString End = Ending(Second);
    EXPECT_FALSE(End.isEmpty()) << Second.join('\n').toStdString();
    EXPECT_EQ(Second.mid(0, First.size()), First) << "the second press appends below the first";
    std::cout << "[ fault ] a press against the restarted server ended after "
              << MonotonicSeconds() - Pressed << " s with the " << End.toStdString() << '\n';
    Program->Send("close");
    EXPECT_EQ(Program->Next(10), "closed");
    EXPECT_EQ(Program->Wait(10), 0);
}

} // namespace
