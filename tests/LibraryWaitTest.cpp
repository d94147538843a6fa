// SPDX-License-Identifier: MIT

// The window while a library call hangs or a stream stalls, against the
// stand-in library: a call that does not return ends the press with the
// error block once its bound has passed, the window keeps running
// meanwhile and takes no input but Close, a press while the call is still
// stuck opens nothing, and a stream whose callbacks stopped is no success.
// Close in the middle of it all ends the program at once: that runs in a
// process of its own (this test binary again, on a disabled test).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "fakepa/FakePortAudio.h"
#include "support/GuiTest.h"
#include "Tandemomain/Tandemomain.h"
#include "Tandemomain/TestPlan.h"
#include "support/WindowFixture.h"

namespace {

const QString Version = "PortAudio V19.7.0-stand-in";
constexpr int VersionNumber = 1246976;
const QString BusyLine = "** The audio library is still busy: restart the program to test again **";
constexpr qint64 CallBoundMs = std::chrono::milliseconds(StreamCallBound).count();
constexpr qint64 StallBoundMs = std::chrono::milliseconds(StallBound).count();

FakePa::Script Interface()
{
    return FakePa::OneHostApi("JACK Audio Connection Kit", {{"silent", 0, 0, 0},
                                                            {"capture", 0, 2, 0, 0.0029, 0.5},
                                                            {"playback", 0, 0, 2, 0.5, 0.0058},
                                                            {"other playback", 0, 0, 2}});
}

// The longest stretch in which the window's thread handled no event, seen
// by a timer that ticks every 10 ms while it lives.
class TBlockWatch {
public:
    TBlockWatch()
    {
        Clock.start();
        Ticker.setInterval(10);
        QObject::connect(&Ticker, &QTimer::timeout,
                         [this] { Longest = std::max(Longest, Clock.restart()); });
        Ticker.start();
    }
    qint64 LongestMs() const { return Longest; }

private:
    QElapsedTimer Clock;
    QTimer Ticker;
    qint64 Longest = 0;
};

class LibraryWait : public WindowFixture {
protected:
    void Start(FakePa::Script S = Interface())
    {
        FakePa::Reset(std::move(S));
        OpenWindow();
        // Each "go on ?" stays up until the clock has moved: the stream ran.
        AnswerGoOnOnceTheClockMoved();
        Answerer->MaxWaitMs = 30000;
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        FakePa::Reset();
    }
    // The press, timed, with the longest block of the window's thread.
    void TimedPress()
    {
        TBlockWatch Watch;
        QElapsedTimer Took;
        Took.start();
        PressTest();
        PressMs = Took.elapsed();
        BlockedMs = Watch.LongestMs();
    }
    QStringList StreamCalls() const
    {
        QStringList Result;
        for (const std::string& Call : FakePa::Calls())
            if (Call.find("Stream") != std::string::npos)
                Result << QString::fromStdString(Call);
        return Result;
    }
    qint64 PressMs = 0;
    qint64 BlockedMs = 0;
};

// A stop that never returns, as a stream's stop on a stalled PipeWire node
// or a dying JACK server: the press ends with the error block after the
// bound, the clock keeps ticking meanwhile, a press while the call is stuck
// opens nothing, and once the call has returned a press runs in full.
TEST_F(LibraryWait, AStopThatDoesNotReturnEndsThePressAfterTheBound)
{
    Start();
    FakePa::HoldCalls("Pa_StopStream");
    TimedPress();

    QStringList Expected = SettingsBlock(Version, VersionNumber, 0, 1, 2) + TestHeader(1, 2) +
                           AllConfigurations().mid(0, 6) + ErrorBlock(paTimedOut, "Wait timed out");
    EXPECT_EQ(Masked(Form->Memo1->Lines()), Expected);
    EXPECT_GE(PressMs, CallBoundMs);
    EXPECT_LT(PressMs, CallBoundMs + StallBoundMs + 5000);
    EXPECT_LT(BlockedMs, 1000) << "the window's thread stood still";
    EXPECT_TRUE(Form->Library.Busy());
    EXPECT_EQ(FakePa::HeldCalls(), 1);
    EXPECT_TRUE(Form->Timer1->Enabled());

    // The call is still stuck: nothing is asked of the library.
    const std::size_t CallsBefore = FakePa::Calls().size();
    PressTest();
    Expected << "" << BusyLine;
    EXPECT_EQ(Masked(Form->Memo1->Lines()), Expected);
    EXPECT_EQ(FakePa::Calls().size(), CallsBefore);
    EXPECT_EQ(Answerer->Texts(), (QStringList{ConnectPrompt, "go on ?"}));

    // The stop returns at last and stops its stream: the next press runs.
    FakePa::ReleaseCalls();
    ASSERT_TRUE(WaitFor([&] { return !Form->Library.Busy(); }, 10000));
    PressTest();
    EXPECT_EQ(Masked(Form->Memo1->Lines()),
              Expected + TestHeader(1, 2) + AllConfigurations() + CompletionLines);
}

// Every stream call the press makes is bounded: whichever of them hangs,
// the press ends with the error block, no later call is made, and the
// window's thread keeps running.
TEST_F(LibraryWait, EveryStreamCallIsBounded)
{
    struct Row {
        const char* Call;
        int GoOns; // "go on ?" boxes shown before it hangs
    };
    for (const Row& R :
         {Row{"Pa_IsFormatSupported", 0}, Row{"Pa_OpenStream", 0}, Row{"Pa_StartStream", 0},
          Row{"Pa_IsStreamActive", 1}, Row{"Pa_CloseStream", 1}}) {
        SCOPED_TRACE(R.Call);
        Start();
        FakePa::HoldCalls(R.Call);
        TimedPress();
        const QStringList Log = Masked(Form->Memo1->Lines());
        EXPECT_EQ(Log.mid(Log.size() - 4), ErrorBlock(paTimedOut, "Wait timed out"));
        EXPECT_EQ(Answerer->Shown("go on ?"), std::size_t(R.GoOns));
        EXPECT_LT(PressMs, CallBoundMs + 5000);
        EXPECT_LT(BlockedMs, 1000) << "the window's thread stood still";
        EXPECT_TRUE(Form->Library.Busy());
        EXPECT_EQ(FakePa::HeldCalls(), 1) << "a later call was made";
        // The program ends at once here when closed; the window under test
        // goes instead, so the stream that still reads its Setup goes first.
        FakePa::StreamsDie();
        TearDown();
    }
}

// A stream whose callbacks stop while "go on ?" is up, though the library
// still calls it active: no stop that would wait for a callback, but an
// abort, so that the callback cannot come back and read Setup while the
// next press writes it (the tsan preset runs this), a close once the abort
// returned, and the error block.
TEST_F(LibraryWait, AStreamThatStalledUnderGoOnIsAFailure)
{
    Start();
    AnswerGoOnOnceTheClockMoved([] { FakePa::StreamsStall(); });
    TimedPress();
    QStringList Expected = SettingsBlock(Version, VersionNumber, 0, 1, 2) + TestHeader(1, 2) +
                           AllConfigurations().mid(0, 6) + ErrorBlock(paTimedOut, "Wait timed out");
    EXPECT_EQ(Masked(Form->Memo1->Lines()), Expected);
    EXPECT_EQ(StreamCalls(),
              (QStringList{"Pa_OpenStream", "Pa_StartStream", "Pa_IsStreamActive",
                           "Pa_IsStreamActive", "Pa_AbortStream", "Pa_CloseStream"}));
    EXPECT_GE(PressMs, StallBoundMs);
    EXPECT_LT(BlockedMs, 1000) << "the window's thread stood still";
    EXPECT_FALSE(Form->Library.Busy());

    // The device comes back: the aborted stream stays quiet, and the next
    // press writes Setup while no callback reads it.
    FakePa::StreamsStall(false);
    AnswerGoOnOnceTheClockMoved();
    PressTest();
    EXPECT_EQ(Masked(Form->Memo1->Lines()),
              Expected + TestHeader(1, 2) + AllConfigurations() + CompletionLines);
}

// The press's own initialisation and termination are bounded too: one that
// hangs ends the press (initialise: with the error block; terminate: after
// the completion line, whose result the press ignores) while the window's
// thread runs on, and no library call follows it.
TEST_F(LibraryWait, AHangingInitialiseOrTerminateIsBounded)
{
    const qint64 LifeBoundMs = LibraryLifeBound.count();
    for (const char* Call : {"Pa_Initialize", "Pa_Terminate"}) {
        SCOPED_TRACE(Call);
        Start();
        FakePa::HoldCalls(Call);
        TimedPress();
        const QStringList Log = Masked(Form->Memo1->Lines());
        if (std::string(Call) == "Pa_Initialize")
            EXPECT_EQ(Log.mid(Log.size() - 4), ErrorBlock(paTimedOut, "Wait timed out"));
        else
            EXPECT_EQ(Log.mid(Log.size() - 2), CompletionLines);
        EXPECT_GE(PressMs, LifeBoundMs);
        EXPECT_LT(PressMs, LifeBoundMs + 10000);
        EXPECT_LT(BlockedMs, 1000) << "the window's thread stood still";
        EXPECT_TRUE(Form->Library.Busy());
        EXPECT_EQ(FakePa::HeldCalls(), 1);
        TearDown();
    }
}

// A stream that stalled and then died while the window waited for its
// callback: the library's word that it is gone.
TEST_F(LibraryWait, AStreamThatStalledAndDiedIsReportedGone)
{
    Start();
    AnswerGoOnOnceTheClockMoved([] {
        FakePa::StreamsStall();
        QTimer::singleShot(StallBoundMs / 2, [] { FakePa::StreamsDie(); });
    });
    PressTest();
    const QStringList Log = Masked(Form->Memo1->Lines());
    EXPECT_EQ(Log.mid(Log.size() - 4), ErrorBlock(paDeviceUnavailable, "Device unavailable"));
    EXPECT_EQ(FakePa::CallCount("Pa_AbortStream"), 0);
    EXPECT_EQ(FakePa::CallCount("Pa_StopStream"), 0);
}

// The program's process for the Close tests below. TANDEMO_CLOSE_WHEN says
// when Close is clicked: "during-call" while the press waits for a start
// that hangs, after a second click on Test and a list pick that must both
// be refused; "stuck" after the press has ended with the call still stuck.
// Prints what it saw, one line each, and never returns when Close works.
TEST_F(LibraryWait, DISABLED_CloseProgram)
{
    const QByteArray When = qgetenv("TANDEMO_CLOSE_WHEN");
    if (When.isEmpty())
        GTEST_SKIP() << "runs only as the program's process of a Close test";
    Start();
    FakePa::HoldCalls("Pa_StartStream");
    const auto Say = [](const char* Line) {
        std::printf("%s\n", Line);
        std::fflush(stdout);
    };
    const auto ClickClose = [this] {
        QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, {},
                          Form->Button1->geometry().center());
    };
    // Acts once the start hangs: the press's wait runs the window's events.
    QTimer Watch;
    Watch.setInterval(10);
    if (When == "during-call") {
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            if (FakePa::HeldCalls() == 0)
                return;
            Watch.stop();
            Say("held");
            const int Initialised = FakePa::CallCount("Pa_Initialize");
            PressTest();
            QTest::keyClick(Form->ComboBox4, Qt::Key_Down);
            if (FakePa::CallCount("Pa_Initialize") == Initialised &&
                Form->ComboBox4->ItemIndex() == 0)
                Say("refused");
            ClickClose();
            Say("still running");
        });
        Watch.start();
    }
    PressTest();
    Say("press ended");
    ClickClose();
    Say("still running");
}

// Runs the program's process; its exit code and what it printed.
int RunCloseProgram(const char* When, QString& Printed, qint64& TookMs)
{
    QProcess Program;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("TANDEMO_CLOSE_WHEN", When);
    Program.setProcessEnvironment(Environment);
    QElapsedTimer Took;
    Took.start();
    Program.start(
        QCoreApplication::applicationFilePath(),
        {"--gtest_filter=LibraryWait.DISABLED_CloseProgram", "--gtest_also_run_disabled_tests"});
    if (!Program.waitForFinished(60000)) {
        Program.kill();
        Program.waitForFinished();
        return -1;
    }
    TookMs = Took.elapsed();
    // A Windows build writes its lines with CR LF.
    Printed = QString::fromUtf8(Program.readAllStandardOutput()).remove(QChar('\r'));
    return Program.exitStatus() == QProcess::NormalExit ? Program.exitCode() : -2;
}

// Close while the press waits for a call that hangs: Test and the lists
// take no input meanwhile, and Close ends the program at once, exit code 0.
TEST(CloseWhileTheLibraryHangs, EndsTheProgramAtOnceDuringTheCall)
{
    QString Printed;
    qint64 TookMs = 0;
    EXPECT_EQ(RunCloseProgram("during-call", Printed, TookMs), 0) << Printed.toStdString();
    EXPECT_TRUE(Printed.contains("held\nrefused\n")) << Printed.toStdString();
    EXPECT_FALSE(Printed.contains("still running")) << Printed.toStdString();
    EXPECT_FALSE(Printed.contains("press ended")) << "Close waited for the call";
}

// Close after a press whose call never returned: the stuck call neither
// keeps the process alive nor hangs its exit.
TEST(CloseWhileTheLibraryHangs, EndsTheProgramWhileACallIsStuck)
{
    QString Printed;
    qint64 TookMs = 0;
    EXPECT_EQ(RunCloseProgram("stuck", Printed, TookMs), 0) << Printed.toStdString();
    EXPECT_TRUE(Printed.contains("press ended\n")) << Printed.toStdString();
    EXPECT_FALSE(Printed.contains("still running")) << Printed.toStdString();
}

} // namespace
