// The whole Test on a real JACK server with the real PortAudio library: the
// window picks the JACK host API and the server's device through its lists,
// Test is pressed, and while each configuration's "go on ?" box is up the
// test's own clients feed a known sequence of sample patterns into the
// stream and record what it sends back. Then the failures a server can
// cause: too few channels, and the server dying under a running stream or
// between two presses.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>

#include "ClockCaption.h"
#include "GuiTest.h"
#include "JackServer.h"
#include "LoopClients.h"
#include "Tandemomain.h"
#include "Widgets.h"

namespace {

testing::Environment* const Leftovers = testing::AddGlobalTestEnvironment(new TJackLeftovers);

const QString GoOn = "go on ?";

// Frames of the sequence per configuration (about 0.19 s), and how much the
// recorder takes down: the sequence and room for the loop's delay.
constexpr std::uint32_t SequenceLength = 8192;
constexpr std::uint32_t RecordLength = SequenceLength + 4096;

QString LayoutName(bool NonInterleaved)
{
    return NonInterleaved ? "NOT interleaved" : "interleaved";
}

// The error block with the library's own text for the code.
QStringList LibraryErrorBlock(int Code)
{
    return ::ErrorBlock(Code, QString::fromUtf8(Pa_GetErrorText(Code)));
}

// How a sequence ended: the completion line, or an error block whose code
// and text are the library's own. Empty when the log ends otherwise.
QString Ending(const QStringList& Log)
{
    if (Log.size() >= 2 && Log.mid(Log.size() - 2) == CompletionLines)
        return "completion line";
    if (Log.size() < 4)
        return {};
    const QStringList Tail = Log.mid(Log.size() - 4);
    const QString Prefix = "     Error number:\t";
    if (!Tail[2].startsWith(Prefix))
        return {};
    bool Number = false;
    const int Code = Tail[2].mid(Prefix.size()).toInt(&Number);
    if (!Number || Tail != LibraryErrorBlock(Code))
        return {};
    return "error block " + QString::number(Code) + " (" +
           QString::fromUtf8(Pa_GetErrorText(Code)) + ")";
}

QString Hex(std::uint32_t Bits)
{
    return "0x" + QString::number(Bits, 16).rightJustified(8, '0');
}

std::string Joined(const std::vector<std::string>& Names)
{
    std::string Text;
    for (const std::string& Name : Names)
        Text += (Text.empty() ? "" : ", ") + Name;
    return Text.empty() ? "(none)" : Text;
}

// One configuration's stream as the test saw it while "go on ?" was up.
struct TLoopRun {
    std::vector<std::string> StreamInputs; // the stream's ports, by channel
    std::vector<std::string> StreamOutputs;
    std::vector<std::string> AutoConnections; // what they were connected to
    std::unique_ptr<TFeeder> Feeder;
    std::unique_ptr<TRecorder> Recorder;
    std::string Problem;
    double ShownAt = 0.0;
    double InputLatency = 0.0; // the stream's own report, in frames
    double OutputLatency = 0.0;
    // Taken when the clients close.
    std::vector<std::uint32_t> Taken[LoopChannels];
    std::uint32_t Recorded = 0;
    std::uint32_t FeedStart = 0; // where frame 0 went in, in recorded frames
    std::uint32_t Skips = 0;
    bool Finished = false;
    // The clock read the stream's start while the box was up, then a later
    // time.
    bool ClockStarted = false;
    bool ClockAdvanced = false;
};

class EndToEnd : public testing::Test {
protected:
    void TearDown() override
    {
        Answerer.reset();
        Form.reset();
        if (Control != nullptr)
            jack_client_close(Control);
        Control = nullptr;
        // The window leaves the library initialised; it lets go of the
        // server here, before the server stops.
        while (Pa_Terminate() == paNoError) {
        }
    }

    void StartServer(int Channels)
    {
        Server = std::make_unique<TJackServer>(Scratch, Channels);
        ASSERT_TRUE(Server->Start()) << Server->Failure();
        Environment = std::make_unique<TJackEnvironment>(Server->Name());
    }

    // Opens the window and picks the JACK host API and the server's device in
    // each list from the lists' popups, as a user does.
    void OpenWindow()
    {
        Form = std::make_unique<TForm1>();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Answerer = std::make_unique<BoxAnswerer>();
        Answerer->ReadClock = [this] { return Form->StaticText1->text(); };

        ASSERT_EQ(Pa_Initialize(), paNoError);
        Jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
        System = Jack >= 0 ? Pa_HostApiDeviceIndexToDeviceIndex(Jack, 0) : paNoDevice;
        Pa_Terminate();
        ASSERT_GE(Jack, 0) << "the library does not list the JACK host API";
        ASSERT_GE(System, 0);

        Choose(Form->ComboBox1, "JACK Audio Connection Kit");
        const QString Entry = QString::number(System) + " = system";
        Choose(Form->ComboBox2, Entry);
        Choose(Form->ComboBox3, Entry);
        ASSERT_EQ(Form->ComboBox1->ItemIndex(), Jack);
        ASSERT_EQ(Form->InputDevice, System);
        ASSERT_EQ(Form->OutputDevice, System);
        ASSERT_TRUE(Answerer->Boxes.empty()) << Answerer->Texts().join('\n').toStdString();
    }

    void Choose(TComboBox* List, const QString& Text)
    {
        const int Row = List->findText(Text);
        ASSERT_GE(Row, 0) << Text.toStdString() << " is not in "
                          << List->objectName().toStdString();
        List->showPopup();
        QAbstractItemView* View = List->view();
        ASSERT_TRUE(WaitFor([&] { return View->isVisible(); }));
        const QRect Place = View->visualRect(View->model()->index(Row, 0));
        QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Place.center());
        ASSERT_TRUE(WaitFor([&] { return !View->isVisible(); }));
        ASSERT_EQ(List->ItemIndex(), Row);
    }

    void PressTest()
    {
        QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, {},
                          Form->Button2->geometry().center());
    }

    QStringList ExpectedStart() const
    {
        return SettingsBlock(QString::fromUtf8(Pa_GetVersionText()), Pa_GetVersion(), Jack, System,
                             System) +
               TestHeader(System, System);
    }

    // While a "go on ?" box is up: takes the stream's ports off the server's
    // device, wires the feeder and the recorder to them, and starts both.
    void BeginLoop(TLoopRun& Run);
    // Once the recorder is full: closes both clients and keeps what they saw.
    void EndLoop(TLoopRun& Run);
    bool CheckLoop(const TLoopRun& Run, int Number, long& Delay);

    TScratchDir Scratch;
    std::unique_ptr<TJackServer> Server;
    std::unique_ptr<TJackEnvironment> Environment;
    jack_client_t* Control = nullptr;
    std::unique_ptr<TForm1> Form;
    std::unique_ptr<BoxAnswerer> Answerer;
    PaHostApiIndex Jack = -1;
    PaDeviceIndex System = paNoDevice;
};

// The ports of the running stream: every audio port that belongs neither to
// the server's device nor to the test, with the given direction, in channel
// order.
std::vector<std::string> StreamPorts(jack_client_t* Control, unsigned long Direction)
{
    std::vector<std::string> Names;
    const char** Ports = jack_get_ports(Control, nullptr, JACK_DEFAULT_AUDIO_TYPE, Direction);
    for (int I = 0; Ports != nullptr && Ports[I] != nullptr; ++I) {
        const std::string Name = Ports[I];
        if (Name.rfind("system:", 0) != 0 && Name.rfind("tandemo-", 0) != 0)
            Names.push_back(Name);
    }
    jack_free(Ports);
    // The library numbers its ports: channel order is number order.
    const auto Number = [](const std::string& Name) {
        const std::size_t Digits = Name.find_last_not_of("0123456789");
        return std::stol(Name.substr(Digits + 1));
    };
    std::sort(Names.begin(), Names.end(),
              [&](const std::string& A, const std::string& B) { return Number(A) < Number(B); });
    return Names;
}

void EndToEnd::BeginLoop(TLoopRun& Run)
{
    Run.ShownAt = MonotonicSeconds();
    if (Control == nullptr) {
        Control = jack_client_open("tandemo-control", JackNoStartServer, nullptr);
        if (Control == nullptr) {
            Run.Problem = "cannot open the test's control client";
            return;
        }
    }
    if (const PaStreamInfo* Info = Pa_GetStreamInfo(Form->Stream)) {
        Run.InputLatency = Info->inputLatency * Info->sampleRate;
        Run.OutputLatency = Info->outputLatency * Info->sampleRate;
    }
    Run.StreamInputs = StreamPorts(Control, JackPortIsInput);
    Run.StreamOutputs = StreamPorts(Control, JackPortIsOutput);
    if (Run.StreamInputs.size() != LoopChannels || Run.StreamOutputs.size() != LoopChannels) {
        Run.Problem = "the stream's ports are not two each way: in " + Joined(Run.StreamInputs) +
                      "; out " + Joined(Run.StreamOutputs);
        return;
    }
    for (const std::vector<std::string>* Side : {&Run.StreamInputs, &Run.StreamOutputs})
        for (const std::string& Port : *Side) {
            Run.AutoConnections.push_back(Port + " <-> " + Joined(ConnectionsOf(Control, Port)));
            jack_port_disconnect(Control, jack_port_by_name(Control, Port.c_str()));
        }

    const std::string Tag = std::to_string(getpid());
    Run.Feeder = std::make_unique<TFeeder>("tandemo-feed-" + Tag, SequenceLength);
    Run.Recorder = std::make_unique<TRecorder>("tandemo-record-" + Tag, RecordLength);
    if (!Run.Feeder->Open() || !Run.Recorder->Open()) {
        Run.Problem = Run.Feeder->Failure() + Run.Recorder->Failure();
        return;
    }
    const std::vector<std::string> Feeds = Run.Feeder->PortNames();
    const std::vector<std::string> Records = Run.Recorder->PortNames();
    for (int Channel = 0; Channel < LoopChannels; ++Channel) {
        if (jack_connect(Control, Feeds[Channel].c_str(), Run.StreamInputs[Channel].c_str()) != 0 ||
            jack_connect(Control, Run.StreamOutputs[Channel].c_str(), Records[Channel].c_str()) !=
                0) {
            Run.Problem = "cannot connect the test's clients to the stream";
            return;
        }
    }
    // Nothing else may mix into or listen on the stream's ports.
    for (int Channel = 0; Channel < LoopChannels; ++Channel) {
        if (ConnectionsOf(Control, Run.StreamInputs[Channel]) !=
                std::vector<std::string>{Feeds[Channel]} ||
            ConnectionsOf(Control, Run.StreamOutputs[Channel]) !=
                std::vector<std::string>{Records[Channel]}) {
            Run.Problem = "the stream's ports have other connections too";
            return;
        }
    }
    Run.Recorder->Begin();
    Run.Feeder->Begin(*Run.Recorder);
}

void EndToEnd::EndLoop(TLoopRun& Run)
{
    Run.Finished = true;
    if (!Run.Feeder || !Run.Recorder)
        return;
    Run.Feeder->Close();
    Run.Recorder->Close();
    Run.FeedStart = Run.Feeder->StartIndex();
    Run.Recorded = Run.Recorder->Recorded();
    Run.Skips = Run.Recorder->Skips();
    for (int Channel = 0; Channel < LoopChannels; ++Channel)
        Run.Taken[Channel] = Run.Recorder->Samples(Channel);
    Run.Feeder.reset();
    Run.Recorder.reset();
}

// Every sample of the sequence came back on its own channel, bit for bit and
// in order, after nothing but the silence fed before it. Delay is where the
// first frame came back, counted from where it went in, in frames.
bool EndToEnd::CheckLoop(const TLoopRun& Run, int Number, long& Delay)
{
    SCOPED_TRACE("configuration " + std::to_string(Number));
    EXPECT_EQ(Run.Problem, "");
    if (!Run.Problem.empty())
        return false;
    EXPECT_EQ(Run.Recorded, RecordLength);

    const std::vector<std::uint32_t>& Left = Run.Taken[0];
    const auto First = std::find(Left.begin(), Left.end(), SequenceSample(0, 0));
    const std::uint32_t Arrival = std::uint32_t(First - Left.begin());
    EXPECT_LE(Arrival + SequenceLength, Run.Recorded) << "the sequence did not come back whole";
    if (Arrival + SequenceLength > Run.Recorded)
        return false;

    int Reported = 0;
    for (int Channel = 0; Channel < LoopChannels; ++Channel) {
        for (std::uint32_t Frame = 0; Frame < Arrival; ++Frame)
            if (Run.Taken[Channel][Frame] != 0u && Reported++ < 5)
                ADD_FAILURE() << "channel " << Channel << " frame " << Frame
                              << " before the sequence: "
                              << Hex(Run.Taken[Channel][Frame]).toStdString();
        for (std::uint32_t Frame = 0; Frame < SequenceLength; ++Frame) {
            const std::uint32_t Got = Run.Taken[Channel][Arrival + Frame];
            const std::uint32_t Sent = SequenceSample(Channel, Frame);
            if (Got != Sent && Reported++ < 5)
                ADD_FAILURE() << "channel " << Channel << " frame " << Frame << ": sent "
                              << Hex(Sent).toStdString() << ", got " << Hex(Got).toStdString();
        }
    }
    Delay = long(Arrival) - long(Run.FeedStart);
    return Reported == 0;
}

TEST_F(EndToEnd, EverySampleComesBackBitForBitInAllFourLayouts)
{
    StartServer(2);
    OpenWindow();

    std::vector<TLoopRun> Runs;
    const QString StreamStart = QString::fromStdString(ClockCaption(0.0).value_or(""));
    Answerer->MaxWaitMs = 10000;
    Answerer->MayDismiss = [&](const SeenBox& Box, QMessageBox*) {
        if (Box.Text != GoOn)
            return true;
        // One run per "go on ?" box, begun when the box appears.
        const std::size_t Shown =
            std::size_t(std::count_if(Answerer->Boxes.begin(), Answerer->Boxes.end(),
                                      [](const SeenBox& B) { return B.Text == GoOn; }));
        if (Runs.size() < Shown) {
            Runs.emplace_back();
            BeginLoop(Runs.back());
        }
        TLoopRun& Run = Runs.back();
        if (Run.Finished)
            return true;
        const bool Recorded = !Run.Problem.empty() || Run.Recorder->Full();
        // The clock shows the stream's time in whole seconds: keep the box up
        // until the new stream's clock has started and moved on once.
        const QString Caption = Form->StaticText1->text();
        Run.ClockStarted = Run.ClockStarted || Caption == StreamStart;
        Run.ClockAdvanced = Run.ClockStarted && Caption != StreamStart;
        if (Recorded && (Run.ClockAdvanced || MonotonicSeconds() - Run.ShownAt > 8.0)) {
            EndLoop(Run);
            return true;
        }
        return false;
    };
    const double Pressed = MonotonicSeconds();
    PressTest();
    const double Took = MonotonicSeconds() - Pressed;

    EXPECT_EQ(Answerer->Texts(), (QStringList{ConnectPrompt, GoOn, GoOn, GoOn, GoOn}));
    ASSERT_EQ(Runs.size(), 4u);
    int Number = 0;
    for (const bool InNon : {false, true})
        for (const bool OutNon : {false, true}) {
            TLoopRun& Run = Runs[std::size_t(Number)];
            long Delay = 0;
            const bool Exact = CheckLoop(Run, Number, Delay);
            std::cout << "[ loop ] configuration " << Number << " (input "
                      << LayoutName(InNon).toStdString() << ", output "
                      << LayoutName(OutNon).toStdString()
                      << "): " << (Exact ? "bit-exact, " : "NOT bit-exact, ") << "delay " << Delay
                      << " frames; stream reports input latency " << Run.InputLatency
                      << ", output latency " << Run.OutputLatency << " frames; " << Run.Skips
                      << " late periods of the dummy backend\n";
            std::cout << "[ loop ]   stream ports at start: ";
            for (const std::string& Line : Run.AutoConnections)
                std::cout << Line << "; ";
            std::cout << '\n';
            ++Number;
        }
    std::cout << "[ loop ] " << SequenceLength << " frames of sequence per configuration, "
              << "with the special patterns";
    for (const std::uint32_t Bits : SpecialPatterns())
        std::cout << ' ' << Hex(Bits).toStdString();
    std::cout << "; the Test press took " << Took << " s\n";

    // The clock moved while each stream ran and reads 0:00:00 afterwards.
    const std::vector<SeenBox>& Boxes = Answerer->Boxes;
    for (std::size_t I = 0; I < Runs.size() && I + 1 < Boxes.size(); ++I)
        EXPECT_TRUE(Runs[I].ClockAdvanced)
            << "configuration " << I << ": the clock read "
            << Boxes[I + 1].ClockAtOpen.toStdString() << " when go on came up and "
            << Boxes[I + 1].ClockAtClose.toStdString() << " when it went";
    EXPECT_EQ(Form->StaticText1->text(), "0:00:00");
    EXPECT_FALSE(Form->Timer1->Enabled());
    EXPECT_EQ(Form->Memo1->Lines(), ExpectedStart() + AllConfigurations() + CompletionLines);
}

TEST_F(EndToEnd, AServerWithOneChannelEachWayRefusesEveryConfiguration)
{
    StartServer(1);
    OpenWindow();
    PressTest();
    EXPECT_EQ(Form->Memo1->Lines(), ExpectedStart() + AllConfigurations(true) + CompletionLines);
    EXPECT_EQ(Answerer->Texts(), QStringList{ConnectPrompt}) << "no stream ran, so no go on";
    EXPECT_FALSE(Form->Timer1->Enabled());
}

// The program's process for the server faults: this test binary once more,
// running the disabled test below, which takes commands on descriptor 3 and
// reports on descriptor 4. A fault can leave the library unable to let go of
// its server (and the test must be able to give up on a call that does not
// return), so it runs apart from the test's own process.
class TProgramProcess {
public:
    TProgramProcess(const std::string& LogFile)
    {
        int Commands[2];
        int Events[2];
        if (pipe2(Commands, O_CLOEXEC) != 0 || pipe2(Events, O_CLOEXEC) != 0)
            return;
        setenv("TANDEMO_PROGRAM_LOG", LogFile.c_str(), 1);
        Pid = SpawnInOwnGroup({"/proc/self/exe",
                               "--gtest_filter=EndToEnd.DISABLED_ProgramUnderServerFaults",
                               "--gtest_also_run_disabled_tests"},
                              "", {{Commands[0], 3}, {Events[1], 4}});
        unsetenv("TANDEMO_PROGRAM_LOG");
        close(Commands[0]);
        close(Events[1]);
        CommandFd = Commands[1];
        EventFd = Events[0];
    }
    ~TProgramProcess()
    {
        Kill();
        close(CommandFd);
        close(EventFd);
    }
    bool Started() const { return Pid > 0; }
    pid_t ProcessId() const { return Pid; }
    void Send(const std::string& Line)
    {
        const std::string Text = Line + "\n";
        // A program that has gone reads nothing: Next tells.
        [[maybe_unused]] const ssize_t Written = write(CommandFd, Text.data(), Text.size());
    }
    // The next line the program reports, or nothing within Seconds.
    std::optional<std::string> Next(double Seconds)
    {
        const double Deadline = MonotonicSeconds() + Seconds;
        for (;;) {
            const std::size_t End = Buffer.find('\n');
            if (End != std::string::npos) {
                const std::string Line = Buffer.substr(0, End);
                Buffer.erase(0, End + 1);
                return Line;
            }
            const double Left = Deadline - MonotonicSeconds();
            if (Left <= 0)
                return std::nullopt;
            pollfd Wait{EventFd, POLLIN, 0};
            if (poll(&Wait, 1, int(Left * 1000) + 1) <= 0)
                continue;
            char Chunk[256];
            const ssize_t Read = read(EventFd, Chunk, sizeof Chunk);
            if (Read <= 0)
                return std::nullopt; // the program has gone
            Buffer.append(Chunk, std::size_t(Read));
        }
    }
    // Still running: neither exited nor killed by a signal.
    bool Running()
    {
        siginfo_t Info{};
        return Pid > 0 && waitid(P_PID, id_t(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               Info.si_pid == 0;
    }
    // Waits for the program to end by itself; its exit status, or -1.
    int Wait(double Seconds)
    {
        const double Deadline = MonotonicSeconds() + Seconds;
        while (Running() && MonotonicSeconds() < Deadline)
            usleep(10000);
        if (Running())
            return -1;
        int Status = 0;
        kill(-Pid, SIGKILL);
        waitpid(Pid, &Status, 0);
        Pid = -1;
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }
    void Kill()
    {
        if (Pid <= 0)
            return;
        kill(-Pid, SIGKILL);
        int Status = 0;
        waitpid(Pid, &Status, 0);
        Pid = -1;
    }

private:
    pid_t Pid = -1;
    int CommandFd = -1;
    int EventFd = -1;
    std::string Buffer;
};

QStringList ReadLog(const std::string& File)
{
    QFile In(QString::fromStdString(File));
    if (!In.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(In.readAll()).split('\n');
}

// Run only as the program's process of the fault tests below.
TEST_F(EndToEnd, DISABLED_ProgramUnderServerFaults)
{
    const char* LogFile = std::getenv("TANDEMO_PROGRAM_LOG");
    if (LogFile == nullptr)
        GTEST_SKIP() << "runs only as the program's process of a fault test";
    OpenWindow();
    const auto Report = [](const std::string& Line) {
        const std::string Text = Line + "\n";
        return write(4, Text.data(), Text.size()) > 0;
    };
    const auto SaveLog = [&] {
        QFile Out(QString::fromUtf8(LogFile));
        if (Out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            Out.write(Form->Memo1->Lines().join('\n').toUtf8());
    };
    Report("ready");

    std::string Command;
    for (char Letter = 0; read(3, &Letter, 1) == 1;) {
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
        bool Held = false;
        Answerer->MaxWaitMs = 600000;
        Answerer->MayDismiss = [&](const SeenBox& Box, QMessageBox*) {
            if (!Hold || Box.Text != GoOn || Held)
                return true;
            if (!Announced) {
                Announced = Report("running");
                return false;
            }
            pollfd Wait{3, POLLIN, 0};
            if (poll(&Wait, 1, 0) <= 0)
                return false;
            std::string Release;
            for (char C = 0; read(3, &C, 1) == 1 && C != '\n';)
                Release += C;
            Held = true;
            SaveLog();
            Report("dismissing");
            return true;
        };
        PressTest();
        Answerer->MayDismiss = nullptr;
        SaveLog();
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
    const std::set<std::string> JackBefore = JackEntries();
    Program->Send("press hold");
    ASSERT_EQ(Program->Next(30), "running");
    Server->Kill();
    // The library hears of the loss within milliseconds; a user takes longer
    // than this to reach the box.
    usleep(300000);
    Program->Send("release");
    ASSERT_EQ(Program->Next(10), "dismissing");
    const double Dismissed = MonotonicSeconds();
    const QStringList Before = ReadLog(LogFile);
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
        if (!JackBefore.count(Entry) || Entry.find(Server->Name()) != std::string::npos)
            Left.push_back(Entry);
    EXPECT_EQ(Left, std::vector<std::string>{}) << "files the run left in JACK's folders";
}

TEST_F(ServerFault, TheServerDiesAndComesBackBetweenTwoPresses)
{
    Program->Send("press");
    ASSERT_EQ(Program->Next(30), "ended");
    const QStringList First = ReadLog(LogFile);
    EXPECT_EQ(Ending(First), "completion line") << First.join('\n').toStdString();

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
