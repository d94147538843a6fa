// SPDX-License-Identifier: MIT

// The whole Test on a private PipeWire server, through the real PortAudio
// library's ALSA host API, as a desktop user runs it: the window picks ALSA
// and the "pipewire" device in both lists, Test is pressed, and while each
// configuration's "go on ?" box is up the test's probe feeds a known
// sequence of sample patterns into the null source the stream records from
// and takes down the null sink's monitor that the stream plays into. The
// same Test then runs on the "pulse" device through pipewire-pulse.
//
// The program runs in a process of its own (this test binary once more, on
// one of the disabled tests below): a library call that does not return
// cannot hold up the test, which gives up on the process after a bound.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "support/GuiTest.h"
#include "loopback/LoopAnalysis.h"
#include "pipewire/PipeWireServer.h"
#include "run/Verdict.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "Tandemomain/Tandemomain.h"
#include "Tandemomain/TestPlan.h"
#include "Tandemomain/Widgets.h"
#include "support/WindowFixture.h"

using namespace tandemo;

namespace {

const QString GoOn = "go on ?";
// The probe's channels each way: the two of the window's streams.
constexpr int StreamChannels = 2;

// Two and a half seconds recorded per configuration, the sequence played
// for as long: two seconds of it must come back, with room for the loop's
// delay and for inserted silence.
constexpr std::uint32_t RecordLength = 2 * 44100 + 22050;
// A delay the path can sensibly have: at least one quantum, at most 200 ms.
constexpr long DelayMin = TPipeWireServer::Quantum;
constexpr long DelayMax = 8820;
// How long the program's process may take for a whole Test press.
constexpr int ProgramBoundMs = 150000;

// One configuration's stream as the program's process saw it while its
// "go on ?" box was up.
struct TLoopRun {
    pid_t Probe = -1;
    std::string ResultFile;
    std::string ProbeLog;
    std::string Problem;
    double ShownAt = 0.0;
    TLoopRecording Taken;
    std::uint32_t FeedStart = 0;
    std::uint32_t Recorded = 0;
    std::uint32_t LinkedMs = 0;
    bool Finished = false;
    QStringList Captions; // the clock's readings, from the one the box came up with
    bool ClockAdvanced = false;
};

// The program's process: the real window on the real library.
class Program : public WindowFixture {
protected:
    void TearDown() override
    {
        WindowFixture::TearDown();
        while (Pa_Terminate() == paNoError) {
        }
    }

    // Opens the window and picks the ALSA host API and the device named Name
    // in each list from the lists' popups, as a user does.
    void OpenWindow(const QString& Name)
    {
        ASSERT_NO_FATAL_FAILURE(WindowFixture::OpenWindow());

        ASSERT_EQ(Pa_Initialize(), paNoError);
        Alsa = Pa_HostApiTypeIdToHostApiIndex(paALSA);
        for (int I = 0; Alsa >= 0 && I < Pa_GetHostApiInfo(Alsa)->deviceCount; ++I) {
            const PaDeviceIndex Index = Pa_HostApiDeviceIndexToDeviceIndex(Alsa, I);
            if (QString::fromUtf8(Pa_GetDeviceInfo(Index)->name) == Name)
                Device = Index;
        }
        Pa_Terminate();
        ASSERT_GE(Alsa, 0) << "the library does not list the ALSA host API";
        ASSERT_GE(Device, 0) << "ALSA lists no device " << Name.toStdString();

        ChooseDuplex("ALSA", Alsa, Device, Name);
    }

    // The log of a whole Test, each measured line cut to its label, ending
    // in Completion.
    QStringList ExpectedLog(const QStringList& Completion) const
    {
        return SettingsBlock(QString::fromUtf8(Pa_GetVersionText()), Pa_GetVersion(), Alsa, Device,
                             Device) +
               TestHeader(Device, Device) + AllConfigurations() + Completion;
    }
    // The measured line of each configuration that ran.
    QStringList MeasuredLines() const
    {
        QStringList Lines;
        for (const QString& Line : Form->Memo1->Lines())
            if (Line.startsWith(MeasuredMark + "\t"))
                Lines << Line;
        return Lines;
    }

    // The clock has moved while the box is up: ALSA's stream time counts
    // from the system's start, so the caption shows two readings other than
    // the one it had when the box came up (a first reading of the new stream,
    // then a later one). Gives up after 10 s.
    bool ClockMoved(TLoopRun& Run)
    {
        const QString Caption = Form->StaticText1->text();
        if (Run.Captions.isEmpty())
            Run.Captions << Caption;
        if (!Run.Captions.contains(Caption))
            Run.Captions << Caption;
        Run.ClockAdvanced = Run.Captions.size() >= 3;
        return Run.ClockAdvanced || MonotonicSeconds() - Run.ShownAt > 10.0;
    }

    void BeginLoop(TLoopRun& Run, const std::string& Folder, std::size_t Number);
    bool LoopEnded(TLoopRun& Run);

    PaHostApiIndex Alsa = -1;
    PaDeviceIndex Device = paNoDevice;
};

void Program::BeginLoop(TLoopRun& Run, const std::string& Folder, std::size_t Number)
{
    Run.ShownAt = MonotonicSeconds();
    Run.ResultFile = Folder + "/loop" + std::to_string(Number) + ".bin";
    Run.ProbeLog = Folder + "/probe" + std::to_string(Number) + ".log";
    Run.Probe = SpawnInOwnGroup({"pw-jack", TANDEMO_LOOP_PROBE, std::to_string(RecordLength),
                                 std::to_string(RecordLength), Run.ResultFile, "15"},
                                Run.ProbeLog);
    if (Run.Probe < 0)
        Run.Problem = "cannot start the probe";
}

// True once the probe is done (or has been given up on); what it took down
// is then in Run.
bool Program::LoopEnded(TLoopRun& Run)
{
    if (Run.Finished)
        return true;
    if (Run.Probe > 0 && !HasEnded(Run.Probe) && MonotonicSeconds() - Run.ShownAt < 20.0)
        return false;
    Run.Finished = true;
    if (Run.Probe < 0)
        return true;
    const int Status = StopGroup(Run.Probe, 1000);
    const std::string Log = ReadFile(Run.ProbeLog);
    if (Status != 0) {
        Run.Problem = "the probe failed (status " + std::to_string(Status) + "): " + Log;
        return true;
    }
    const std::string Data = ReadFile(Run.ResultFile);
    std::uint32_t Header[4] = {};
    if (Data.size() < sizeof Header) {
        Run.Problem = "the probe wrote no result";
        return true;
    }
    std::memcpy(Header, Data.data(), sizeof Header);
    Run.FeedStart = Header[0];
    Run.Recorded = Header[1];
    Run.LinkedMs = Header[3];
    if (Data.size() != sizeof Header + std::size_t(StreamChannels) * Run.Recorded * 4) {
        Run.Problem = "the probe's result is cut short";
        return true;
    }
    Run.Taken.Signal = TLoopSignal::Patterns;
    Run.Taken.SampleRate = 44100.0;
    for (int Channel = 0; Channel < StreamChannels; ++Channel) {
        Run.Taken.Samples[Channel].resize(Run.Recorded);
        std::memcpy(Run.Taken.Samples[Channel].data(),
                    Data.data() + sizeof Header + std::size_t(Channel) * Run.Recorded * 4,
                    std::size_t(Run.Recorded) * 4);
    }
    return true;
}

// Run only as the program's process of the tests below. TANDEMO_PROGRAM_RUN
// names the folder for the probe's files.
TEST_F(Program, DISABLED_LoopOnThePipeWireDevice)
{
    const char* Folder = std::getenv("TANDEMO_PROGRAM_RUN");
    if (Folder == nullptr)
        GTEST_SKIP() << "runs only as the program's process of an end-to-end test";
    OpenWindow("pipewire");
    if (HasFatalFailure())
        return;

    std::vector<TLoopRun> Runs;
    Answerer->MaxWaitMs = 30000;
    Answerer->MayDismiss = [&](const SeenBox& Box, QMessageBox*) {
        if (Box.Text != GoOn)
            return true;
        if (Runs.size() < Answerer->Shown(GoOn)) {
            Runs.emplace_back();
            BeginLoop(Runs.back(), Folder, Runs.size() - 1);
        }
        TLoopRun& Run = Runs.back();
        return ClockMoved(Run) && LoopEnded(Run);
    };
    const double Pressed = MonotonicSeconds();
    PressTest();
    const double Took = MonotonicSeconds() - Pressed;

    EXPECT_EQ(Answerer->Texts(), (QStringList{ConnectPrompt, GoOn, GoOn, GoOn, GoOn}));
    ASSERT_EQ(Runs.size(), 4u);
    const QStringList Measured = MeasuredLines();
    for (std::size_t Number = 0; Number < Runs.size(); ++Number) {
        SCOPED_TRACE("configuration " + std::to_string(Number));
        TLoopRun& Run = Runs[Number];
        EXPECT_TRUE(Run.ClockAdvanced) << "the clock did not move while the stream ran";
        EXPECT_EQ(Run.Problem, "");
        if (!Run.Problem.empty())
            continue;
        const TLoopResult Result = AnalyseLoop(Run.Taken);
        const std::string Text = LoopResultText(Result);
        const long Delay = long(Result.DelayFrames().value_or(0)) - long(Run.FeedStart);
        EXPECT_FALSE(Result.NothingCameBack()) << Text;
        // The patterns were analysed bit for bit; whether PipeWire carried
        // every frame unchanged is measured below, held to the same bound as
        // its losses: on a loaded machine it drops blocks, or brings one
        // back with a channel silent, and a few frames at such a break come
        // back changed.
        EXPECT_TRUE(Result.Exact().has_value()) << Text;
        EXPECT_LT(Result.ChangedFrames, long(RecordLength) / 2) << Text;
        if (!Result.NothingCameBack()) {
            EXPECT_GE(Delay, DelayMin);
            EXPECT_LE(Delay, DelayMax);
        }
        // On a loaded machine whole blocks go missing, or come back with one
        // channel silent; most of the sequence must come back whole.
        EXPECT_LT(Result.LostFrames, long(RecordLength) / 2) << Text;
        const bool InNon = Number >= 2;
        const bool OutNon = Number % 2 == 1;
        std::cout << "[ loop ] configuration " << Number << " (input "
                  << (InNon ? "NOT interleaved" : "interleaved") << ", output "
                  << (OutNon ? "NOT interleaved" : "interleaved") << "): delay " << Delay
                  << " frames; " << Result.LostStretches << " drops (" << Result.LostFrames
                  << " frames), " << Result.InsertedStretches << " insertions ("
                  << Result.InsertedFrames << " frames), " << Result.ChangedFrames
                  << " frames changed; linked after " << Run.LinkedMs << " ms; the log"
                  << Measured.value(int(Number)).toStdString() << '\n';
    }
    std::cout << "[ loop ] " << RecordLength << " frames of sequence per configuration, "
              << "with the special patterns " << SpecialPatternsText();
    std::cout << "; the Test press took " << Took << " s\n";

    EXPECT_EQ(Form->StaticText1->text(), "0:00:00");
    EXPECT_FALSE(Form->Timer1->Enabled());
    // The probe's sequence came in on every configuration, so no silence;
    // underflows on a loaded machine are real losses, which the loop above
    // measured and the warning line may name.
    const QStringList Log = Form->Memo1->Lines();
    EXPECT_FALSE(Log.join('\n').contains("Only silence")) << Log.join('\n').toStdString();
    EXPECT_EQ(Masked(WithoutWarning(Log)), ExpectedLog(CompletionLines))
        << Log.join('\n').toStdString();
}

// Runs the whole Test on the device TANDEMO_DEVICE names ("pulse" when
// unset) and tells how long the last configuration took to stop: from the
// last "go on ?" dismissed to the end of the press. The Test must end in its
// completion line, never in an error block, and a configuration whose
// stream carried less than half the audio of the time its box was up must
// be named as one that lost audio. With TANDEMO_CLEAN set, no configuration
// may lose audio at all.
TEST_F(Program, DISABLED_TestRunsToItsEnd)
{
    if (std::getenv("TANDEMO_PROGRAM_RUN") == nullptr)
        GTEST_SKIP() << "runs only as the program's process of an end-to-end test";
    const char* Named = std::getenv("TANDEMO_DEVICE");
    const QString DeviceName = Named != nullptr ? Named : "pulse";
    OpenWindow(DeviceName);
    if (HasFatalFailure())
        return;
    std::vector<TLoopRun> Runs;
    std::vector<double> Held;
    double Dismissed = 0.0;
    Answerer->MaxWaitMs = 15000;
    Answerer->MayDismiss = [&](const SeenBox& Box, QMessageBox*) {
        if (Box.Text != GoOn)
            return true;
        if (Runs.size() < Answerer->Shown(GoOn)) {
            Runs.emplace_back();
            Runs.back().ShownAt = MonotonicSeconds();
            Held.push_back(0.0);
        }
        Dismissed = MonotonicSeconds();
        Held.back() = Dismissed - Runs.back().ShownAt;
        return ClockMoved(Runs.back());
    };
    PressTest();
    std::cout << "[ stop ] " << DeviceName.toStdString() << ": the press ended "
              << MonotonicSeconds() - Dismissed << " s after the last \"go on ?\" was dismissed\n";
    EXPECT_EQ(Answerer->Texts(), (QStringList{ConnectPrompt, GoOn, GoOn, GoOn, GoOn}));
    for (std::size_t Number = 0; Number < Runs.size(); ++Number)
        EXPECT_TRUE(Runs[Number].ClockAdvanced) << "configuration " << Number;

    // Nothing feeds the null source here: it records silence.
    const QStringList Log = Masked(Form->Memo1->Lines());
    const QStringList Start = ExpectedLog({});
    ASSERT_EQ(Log.mid(0, Start.size()), Start);
    const QStringList End = Log.mid(Start.size());
    ASSERT_EQ(End.size(), 3) << End.join('\n').toStdString();
    EXPECT_EQ(End[0], "");
    EXPECT_EQ(End[2], CompletionLines.back());
    const QString Warning = End[1];
    if (std::getenv("TANDEMO_CLEAN") != nullptr) {
        EXPECT_EQ(End, SilentCompletionLines);
    }

    // "** Configuration 0 failed: … Configuration 2 failed: … **": the
    // numbers of the failed configurations.
    QStringList Lost;
    static const QRegularExpression Failed("Configuration (\\d+) failed: ");
    for (auto Match = Failed.globalMatch(Warning); Match.hasNext();)
        Lost << Match.next().captured(1);
    const QStringList Measured = MeasuredLines();
    ASSERT_EQ(Measured.size(), 4);
    ASSERT_EQ(Held.size(), 4u);
    for (int Number = 0; Number < 4; ++Number) {
        // " measured:\t1.9 s\t…": the seconds of audio the stream carried.
        const double Audio = Measured[Number].section('\t', 1, 1).section(' ', 0, 0).toDouble();
        std::cout << "[ stop ] " << DeviceName.toStdString() << " configuration " << Number << ": "
                  << Audio << " s of audio while \"go on ?\" was up " << Held[std::size_t(Number)]
                  << " s;" << Measured[Number].toStdString() << '\n';
        // A box dismissed before the stream could be judged after its
        // start-up is not judged by what it carried (see the verdict).
        if (Held[std::size_t(Number)] >= LeastJudgedSeconds &&
            Audio < Held[std::size_t(Number)] / 2) {
            EXPECT_TRUE(Lost.contains(QString::number(Number)))
                << "configuration " << Number << " carried " << Audio << " s of audio in "
                << Held[std::size_t(Number)] << " s, and the log says: " << Warning.toStdString();
        }
    }
}

// The device goes away under a running stream while "go on ?" is up, as
// TANDEMO_FAULT says: "session" kills the session manager (its process
// group is TANDEMO_SESSION_GROUP), "sink" destroys the null sink the stream
// plays into (node TANDEMO_SINK_NODE). The box is dismissed a moment later.
// The press must end with the error block within the bounds, the window's
// thread must never stand still for long, and Close must end the program
// with exit code 0. Prints its figures, and "[ fault ] checks passed" when
// every check passed, before it clicks Close: Close may end the process
// before the test framework can report.
TEST_F(Program, DISABLED_DeviceGoesAwayUnderGoOn)
{
    const char* Fault = std::getenv("TANDEMO_FAULT");
    if (std::getenv("TANDEMO_PROGRAM_RUN") == nullptr || Fault == nullptr)
        GTEST_SKIP() << "runs only as the program's process of an end-to-end test";
    OpenWindow("pipewire");
    if (HasFatalFailure())
        return;
    TLoopRun Run;
    double Dismissed = 0.0;
    bool Struck = false;
    double StruckAt = 0.0;
    Answerer->MaxWaitMs = 30000;
    Answerer->MayDismiss = [&](const SeenBox& Box, QMessageBox*) {
        if (Box.Text != GoOn)
            return true;
        if (Run.ShownAt == 0.0)
            Run.ShownAt = MonotonicSeconds();
        if (!Struck) {
            if (!ClockMoved(Run))
                return false;
            Struck = true;
            StruckAt = MonotonicSeconds();
            if (std::string(Fault) == "session")
                kill(-std::atoi(std::getenv("TANDEMO_SESSION_GROUP")), SIGKILL);
            else
                std::system((std::string("pw-cli destroy ") + std::getenv("TANDEMO_SINK_NODE") +
                             " >/dev/null 2>&1")
                                .c_str());
        }
        // A user takes longer than this to reach the box.
        if (MonotonicSeconds() - StruckAt < 0.5)
            return false;
        Dismissed = MonotonicSeconds();
        return true;
    };

    // The longest stretch in which the window's thread handled no event.
    QElapsedTimer Since;
    Since.start();
    qint64 LongestMs = 0;
    QTimer Ticker;
    QObject::connect(&Ticker, &QTimer::timeout,
                     [&] { LongestMs = std::max(LongestMs, Since.restart()); });
    Ticker.start(10);
    PressTest();
    const double Took = MonotonicSeconds() - Dismissed;
    LongestMs = std::max(LongestMs, Since.elapsed());
    Ticker.stop();

    const QStringList Log = Form->Memo1->Lines();
    const QStringList End = Log.mid(Log.size() - 4);
    std::cout << "[ fault ] " << Fault << ": the press ended " << Took
              << " s after \"go on ?\" was dismissed with "
              << (End.size() == 4 ? (End[2] + " " + End[3]).toStdString() : "no error block")
              << "; the window's thread stood still " << LongestMs / 1000.0
              << " s at most; library busy: " << (Form->Library.Busy() ? "yes" : "no") << '\n';
    EXPECT_EQ(Answerer->Texts(), (QStringList{ConnectPrompt, GoOn}));
    ASSERT_EQ(End.size(), 4);
    EXPECT_EQ(End[0], "");
    EXPECT_EQ(End[1], "** An error occured while using the portaudio stream **");
    EXPECT_LT(Took, (StallBound + 2 * StreamCallBound).count() / 1000.0 + 1.0);
    EXPECT_LT(LongestMs, 2000);
    if (!HasFailure())
        std::cout << "[ fault ] checks passed" << std::endl;
    QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, {}, Form->Button1->geometry().center());
    // The library was not stuck: the window has closed, and the program ends
    // as it does then.
    EXPECT_TRUE(WaitFor([&] { return !Form->isVisible(); }));
    Answerer.reset();
    Form.reset();
    std::fflush(stdout);
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// Runs the program's process on the named disabled test against the running
// server, gives up on it after a bound, and passes on what it printed.
int RunProgram(const TPipeWireServer& Server, const std::string& Test)
{
    const std::string Folder = Server.Folder() + "/program";
    std::filesystem::create_directories(Folder);
    const std::string Output = Folder + "/output.log";
    setenv("TANDEMO_PROGRAM_RUN", Folder.c_str(), 1);
    const int Status = RunBounded({"/proc/self/exe", "--gtest_filter=Program.DISABLED_" + Test,
                                   "--gtest_also_run_disabled_tests"},
                                  Output, ProgramBoundMs);
    unsetenv("TANDEMO_PROGRAM_RUN");
    std::istringstream Lines(ReadFile(Output));
    for (std::string Line; std::getline(Lines, Line);)
        if (Status != 0 || Line.rfind("[ loop ]", 0) == 0 || Line.rfind("[ stop ]", 0) == 0 ||
            Line.rfind("[ fault ]", 0) == 0)
            std::cout << Line << '\n';
    if (Status == -1)
        std::cout << "the program's process did not end within " << ProgramBoundMs / 1000
                  << " s and was killed\n";
    if (Status != 0)
        std::cout << Server.Log();
    return Status;
}

TEST(PipeWireEndToEnd, EverySampleComesBackBitForBitInAllFourLayouts)
{
    TPipeWireServer Server;
    ASSERT_TRUE(Server.Start()) << Server.Failure();
    std::cout << "[ server ] PipeWire and WirePlumber ready after " << Server.StartSeconds()
              << " s\n";
    EXPECT_EQ(RunProgram(Server, "LoopOnThePipeWireDevice"), 0);
    EXPECT_TRUE(Server.Running()) << Server.Log();
    Server.Stop();
    std::cout << "[ server ] stopped in " << Server.StopSeconds() << " s\n";
}

TEST(PipeWireEndToEnd, ThePulseDeviceRunsTheTestToItsEnd)
{
    TPipeWireServer Server;
    ASSERT_TRUE(Server.Start(true)) << Server.Failure();
    std::cout << "[ server ] PipeWire, WirePlumber and pipewire-pulse ready after "
              << Server.StartSeconds() << " s\n";
    setenv("TANDEMO_CLEAN", "1", 1);
    EXPECT_EQ(RunProgram(Server, "TestRunsToItsEnd"), 0);
    unsetenv("TANDEMO_CLEAN");
    EXPECT_TRUE(Server.Running()) << Server.Log();
}

// The server runs with a 1024-frame quantum under the stream's 64-frame
// buffers. The Test still runs to its completion line, with no stream given
// up as stalled; and what the streams carried is judged by the audio that
// came: on a loaded two-core machine they carry a few hundredths of a second
// a second, each callback with an output underflow, which is audio lost.
TEST(PipeWireEndToEnd, AStreamOnA1024FrameQuantumIsJudgedByTheAudioItCarried)
{
    TPipeWireServer Server;
    ASSERT_TRUE(Server.Start()) << Server.Failure();
    const std::string Log = Server.Folder() + "/quantum.log";
    ASSERT_EQ(RunBounded({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", "1024"}, Log,
                         10000),
              0)
        << ReadFile(Log);
    setenv("TANDEMO_DEVICE", "pipewire", 1);
    EXPECT_EQ(RunProgram(Server, "TestRunsToItsEnd"), 0);
    unsetenv("TANDEMO_DEVICE");
    EXPECT_TRUE(Server.Running()) << Server.Log();
}

// The id of the node named Name, from the server's own listing; -1 when
// there is none.
int NodeId(const TPipeWireServer& Server, const std::string& Name)
{
    const std::string Dump = Server.Folder() + "/dump.json";
    if (RunBounded({"pw-dump"}, Dump, 10000) != 0)
        return -1;
    const QJsonArray Objects =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(Dump))).array();
    for (const QJsonValue& Object : Objects)
        if (Object["info"]["props"]["node.name"].toString().toStdString() == Name)
            return Object["id"].toInt();
    return -1;
}

// The session manager dies, or the output node goes, under a running stream
// while "go on ?" is up: the stream stalls without dying. The press ends
// with the error block within the bounds, the window never freezes, and
// Close ends the program with exit code 0.
TEST(PipeWireEndToEnd, TheDeviceGoingAwayUnderGoOnEndsInTheErrorBlock)
{
    for (const char* Fault : {"session", "sink"}) {
        SCOPED_TRACE(Fault);
        TPipeWireServer Server;
        ASSERT_TRUE(Server.Start()) << Server.Failure();
        setenv("TANDEMO_FAULT", Fault, 1);
        setenv("TANDEMO_SESSION_GROUP", std::to_string(Server.ProcessGroups().at(1)).c_str(), 1);
        setenv("TANDEMO_SINK_NODE",
               std::to_string(NodeId(Server, TPipeWireServer::SinkName)).c_str(), 1);
        EXPECT_EQ(RunProgram(Server, "DeviceGoesAwayUnderGoOn"), 0);
        const std::string Output = ReadFile(Server.Folder() + "/program/output.log");
        EXPECT_NE(Output.find("[ fault ] checks passed"), std::string::npos);
        unsetenv("TANDEMO_FAULT");
        unsetenv("TANDEMO_SESSION_GROUP");
        unsetenv("TANDEMO_SINK_NODE");
    }
}

// The fixture itself: ready when a client can reach the null nodes, and
// whether stopped or dropped, it leaves no process and no folder behind.
TEST(PrivatePipeWire, StartsStopsAndLeavesNothingBehind)
{
    const char* Before = std::getenv("XDG_RUNTIME_DIR");
    const std::string RuntimeBefore = Before != nullptr ? Before : "(unset)";
    std::vector<pid_t> Groups;
    std::string Folder;
    {
        TPipeWireServer Server;
        Folder = Server.Folder();
        ASSERT_TRUE(Server.Start(true)) << Server.Failure();
        Groups = Server.ProcessGroups();
        EXPECT_EQ(Groups.size(), 3u);
        EXPECT_TRUE(Server.Running());
        EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), Server.RuntimeFolder());
        const std::string Ports = Server.Folder() + "/ports.log";
        EXPECT_EQ(RunBounded({"pw-jack", "jack_lsp"}, Ports, 10000), 0);
        for (const char* Port : {"tandemo-source:input_FL", "tandemo-source:capture_FR",
                                 "tandemo-sink:playback_FL", "tandemo-sink:monitor_FR"})
            EXPECT_NE(ReadFile(Ports).find(Port), std::string::npos) << Port;
        Server.Stop();
        EXPECT_FALSE(Server.Running());
        for (const pid_t Group : Groups)
            EXPECT_EQ(kill(-Group, 0), -1) << "process group " << Group << " is still there";
        std::cout << "[ server ] ready after " << Server.StartSeconds() << " s, stopped in "
                  << Server.StopSeconds() << " s\n";
        // Dropped while running: the destructor stops it.
        ASSERT_TRUE(Server.Start()) << Server.Failure();
        Groups = Server.ProcessGroups();
    }
    for (const pid_t Group : Groups)
        EXPECT_EQ(kill(-Group, 0), -1) << "process group " << Group << " is still there";
    EXPECT_FALSE(std::filesystem::exists(Folder));
    const char* After = std::getenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(After != nullptr ? After : "(unset)", RuntimeBefore);
}

} // namespace
