// SPDX-License-Identifier: MIT

// The Test button through the real window against a scripted audio library
// whose own thread calls the stream callback: the full log, the prompts, the
// streams opened, the clock display, and every failure path.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "fakepa/FakePortAudio.h"
#include "support/GuiTest.h"
#include "Tandemomain/Tandemomain.h"
#include "run/CountingCallback.h"
#include "Tandemomain/Widgets.h"
#include "support/WindowFixture.h"

namespace {

const QString Version = "PortAudio V19.7.0-stand-in";
constexpr int VersionNumber = 1246976;

FakePa::Script Interface()
{
    // Device 1 is the input, device 2 the output.
    return FakePa::OneHostApi("JACK Audio Connection Kit", {{"silent", 0, 0, 0},
                                                            {"capture", 0, 2, 0, 0.0029, 0.5},
                                                            {"playback", 0, 0, 2, 0.5, 0.0058}});
}

class TestSequence : public WindowFixture {
protected:
    void Start(FakePa::Script S)
    {
        FakePa::Reset(std::move(S));
        OpenWindow();
        AnswerGoOnOnceTheClockMoved();
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        FakePa::Reset();
    }
    QStringList Prompts(int GoOns)
    {
        QStringList Result{ConnectPrompt};
        for (int I = 0; I < GoOns; ++I)
            Result << "go on ?";
        return Result;
    }
};

TEST_F(TestSequence, AllFourConfigurationsRunAndCopyEverySample)
{
    Start(Interface());
    PressTest();

    EXPECT_EQ(Masked(Form->Memo1->Lines()), SettingsBlock(Version, VersionNumber, 0, 1, 2) +
                                                TestHeader(1, 2) + AllConfigurations() +
                                                CompletionLines);
    EXPECT_EQ(Answerer->Texts(), Prompts(4));
    for (const SeenBox& Box : Answerer->Boxes) {
        EXPECT_EQ(Box.Title, "sequence_tests");
        EXPECT_TRUE(Box.ApplicationModal);
        EXPECT_EQ(Box.Owner, Form.get()) << Box.Text.toStdString();
    }
    // The clock moved while each stream ran, and reads 0:00:00 afterwards.
    for (std::size_t I = 1; I < Answerer->Boxes.size(); ++I)
        EXPECT_NE(Answerer->Boxes[I].ClockAtClose, Answerer->Boxes[I].ClockAtOpen) << I;
    EXPECT_EQ(Form->StaticText1->text(), "0:00:00");
    EXPECT_FALSE(Form->Timer1->Enabled());

    const std::vector<FakePa::Stream> Streams = FakePa::Streams();
    ASSERT_EQ(Streams.size(), 4u);
    int Index = 0;
    for (const bool InNon : {false, true})
        for (const bool OutNon : {false, true}) {
            const FakePa::Stream& S = Streams[std::size_t(Index++)];
            SCOPED_TRACE(Index);
            EXPECT_EQ(S.Input.device, 1);
            EXPECT_EQ(S.Output.device, 2);
            EXPECT_EQ(S.Input.channelCount, 2);
            EXPECT_EQ(S.Output.channelCount, 2);
            EXPECT_EQ(S.Input.sampleFormat, paFloat32 | (InNon ? paNonInterleaved : 0));
            EXPECT_EQ(S.Output.sampleFormat, paFloat32 | (OutNon ? paNonInterleaved : 0));
            EXPECT_EQ(S.Input.suggestedLatency, 0.0029);
            EXPECT_EQ(S.Output.suggestedLatency, 0.0058);
            EXPECT_EQ(S.Input.hostApiSpecificStreamInfo, nullptr);
            EXPECT_EQ(S.Output.hostApiSpecificStreamInfo, nullptr);
            EXPECT_EQ(S.SampleRate, 44100.0);
            EXPECT_EQ(S.FramesPerBuffer, 64u);
            EXPECT_EQ(S.Flags, PaStreamFlags(paClipOff));
            // The stream is measured around the copy, and its callback
            // reads the run's own copy of the configuration, which goes
            // with the stream, never the window's Setup.
            EXPECT_EQ(S.Callback, static_cast<PaStreamCallback*>(tandemo::CountingCallback));
            EXPECT_NE(S.UserData, &Form->Setup);
            EXPECT_GT(S.Callbacks, 0u);
            EXPECT_EQ(S.Mismatches, 0u) << "every output sample is its input sample";
            EXPECT_TRUE(S.Closed);
        }
    EXPECT_EQ(FakePa::OpenStreams(), 0);
    EXPECT_EQ(FakePa::InitDepth(), 1) << "the press's own initialisation is undone";
    EXPECT_TRUE(Form->Setup.InputNonInterleaved && Form->Setup.OutputNonInterleaved);
}

TEST_F(TestSequence, ASecondPressNumbersFromZeroAndAppendsBelow)
{
    Start(Interface());
    PressTest();
    PressTest();
    EXPECT_EQ(Masked(Form->Memo1->Lines()), SettingsBlock(Version, VersionNumber, 0, 1, 2) +
                                                TestHeader(1, 2) + AllConfigurations() +
                                                CompletionLines + TestHeader(1, 2) +
                                                AllConfigurations() + CompletionLines);
    EXPECT_EQ(Answerer->Texts(), Prompts(4) + Prompts(4));
}

TEST_F(TestSequence, EveryFormatRefusedRunsNoStreamAndCompletes)
{
    FakePa::Script S = Interface();
    S.Results["Pa_IsFormatSupported"] = {paInvalidChannelCount, paInvalidChannelCount,
                                         paSampleFormatNotSupported, paInvalidSampleRate};
    Start(S);
    PressTest();
    EXPECT_EQ(Masked(Form->Memo1->Lines()), SettingsBlock(Version, VersionNumber, 0, 1, 2) +
                                                TestHeader(1, 2) + AllConfigurations(true) +
                                                CompletionLines);
    EXPECT_EQ(Answerer->Texts(), Prompts(0));
    EXPECT_TRUE(FakePa::Streams().empty());
    EXPECT_FALSE(Form->Timer1->Enabled());
}

TEST_F(TestSequence, InitialisationFailureLogsOnlyTheErrorBlock)
{
    FakePa::Script S = Interface();
    S.Results["Pa_Initialize"] = {0, 0, paUnanticipatedHostError}; // the third is the press's
    Start(S);
    const int Terminations = FakePa::CallCount("Pa_Terminate");
    PressTest();
    EXPECT_EQ(Masked(Form->Memo1->Lines()),
              SettingsBlock(Version, VersionNumber, 0, 1, 2) +
                  ErrorBlock(paUnanticipatedHostError, "Unanticipated host error"));
    EXPECT_TRUE(Answerer->Boxes.empty());
    EXPECT_FALSE(Form->Timer1->Enabled());
    EXPECT_EQ(FakePa::CallCount("Pa_Terminate") - Terminations, 1);
}

// Every way a configuration's stream calls can fail: the log up to the
// failure, the error block, the timer left running, and the streams left
// open. A stream that died, or whose start failed, is never closed: with its
// server gone, closing it waits on or asserts in the library. One whose stop
// failed but that still runs is aborted and closed.
struct FailureRow {
    const char* Name;
    std::function<void(FakePa::Script&)> Arrange;
    int FailingConfiguration;
    PaError Code;
    QString Text;
    int GoOns;
    std::vector<std::string> TailCalls; // the last stream calls made
    int LeftOpen;                       // streams the run could not close
    std::function<void()> AfterStartUp = [] {};
    int DiesAtGoOn = -1; // the stream dies while this "go on ?" is up
};

void PrintTo(const FailureRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

std::vector<FailureRow> FailureRows()
{
    return {
        {"configuration 2 fails to open",
         [](FakePa::Script& S) { S.Results["Pa_OpenStream"] = {0, 0, paDeviceUnavailable}; },
         2,
         paDeviceUnavailable,
         "Device unavailable",
         2,
         {"Pa_OpenStream"},
         0},
        {"the first start fails",
         [](FakePa::Script& S) { S.Results["Pa_StartStream"] = {paUnanticipatedHostError}; },
         0,
         paUnanticipatedHostError,
         "Unanticipated host error",
         0,
         {"Pa_StartStream"},
         1},
        {"the second stop fails",
         [](FakePa::Script& S) { S.Results["Pa_StopStream"] = {0, paTimedOut}; },
         1,
         paTimedOut,
         "Wait timed out",
         2,
         {"Pa_StopStream", "Pa_IsStreamActive", "Pa_AbortStream", "Pa_CloseStream"},
         0},
        {"the stream dies under the third go on",
         [](FakePa::Script&) {},
         2,
         paDeviceUnavailable,
         "Device unavailable",
         3,
         {"Pa_StartStream", "Pa_IsStreamActive"},
         1,
         [] {},
         2},
        {"the library cannot tell whether the stream runs",
         [](FakePa::Script& S) { S.Results["Pa_IsStreamActive"] = {paBadStreamPtr}; },
         0,
         paBadStreamPtr,
         "Invalid stream pointer",
         1,
         {"Pa_StartStream", "Pa_IsStreamActive"},
         1},
        {"the last close fails",
         [](FakePa::Script& S) { S.Results["Pa_CloseStream"] = {0, 0, 0, paInternalError}; },
         3,
         paInternalError,
         "Internal PortAudio error",
         4,
         {"Pa_StopStream", "Pa_CloseStream"},
         0},
        {"the input device's record is gone",
         [](FakePa::Script&) {},
         0,
         paInvalidDevice,
         "Invalid device",
         0,
         {"Pa_GetDeviceInfo"},
         0,
         [] { FakePa::HideDeviceInfo({1}); }},
        {"the output device's record is gone",
         [](FakePa::Script&) {},
         0,
         paInvalidDevice,
         "Invalid device",
         0,
         {"Pa_GetDeviceInfo", "Pa_GetDeviceInfo"},
         0,
         [] { FakePa::HideDeviceInfo({2}); }},
    };
}

class AFailingStreamCall : public TestSequence, public testing::WithParamInterface<FailureRow> {};

TEST_P(AFailingStreamCall, EndsTheSequenceAndLeavesNoStreamOpen)
{
    const FailureRow& R = GetParam();
    FakePa::Script S = Interface();
    R.Arrange(S);
    Start(S);
    R.AfterStartUp();
    if (R.DiesAtGoOn >= 0) {
        AnswerGoOnOnceTheClockMoved([&, GoOns = 0]() mutable {
            if (GoOns++ == R.DiesAtGoOn)
                FakePa::StreamsDie();
        });
    }
    PressTest();

    QStringList Expected = SettingsBlock(Version, VersionNumber, 0, 1, 2) + TestHeader(1, 2);
    const QStringList All = AllConfigurations();
    // Each configuration that ran takes eight lines: its six, what was
    // measured, and a rule line.
    Expected += All.mid(0, 8 * R.FailingConfiguration + 6);
    Expected += ErrorBlock(R.Code, R.Text);
    EXPECT_EQ(Masked(Form->Memo1->Lines()), Expected);
    EXPECT_EQ(Answerer->Texts(), Prompts(R.GoOns));
    EXPECT_TRUE(Form->Timer1->Enabled()) << "the timer keeps running after a failure";

    std::vector<std::string> StreamCalls;
    for (const std::string& Call : FakePa::Calls())
        if (Call.find("Stream") != std::string::npos || Call == "Pa_GetDeviceInfo")
            StreamCalls.push_back(Call);
    ASSERT_GE(StreamCalls.size(), R.TailCalls.size());
    EXPECT_EQ(
        std::vector<std::string>(StreamCalls.end() - long(R.TailCalls.size()), StreamCalls.end()),
        R.TailCalls);
    if (R.Code != paInternalError) { // a stream whose close failed is the library's
        EXPECT_EQ(FakePa::OpenStreams(), R.LeftOpen);
    }
    if (R.LeftOpen == 0) {
        EXPECT_EQ(Form->Stream, nullptr);
    }
    EXPECT_EQ(FakePa::InitDepth(), 1);
}

INSTANTIATE_TEST_SUITE_P(TestSequence, AFailingStreamCall, testing::ValuesIn(FailureRows()),
                         RowName<FailureRow>);

// Formats the chosen devices cannot run, as the library finds them from the
// parameters: each configuration logs its refusal, no stream opens, and the
// sequence completes.
struct RefusalRow {
    const char* Name;
    std::function<void(FakePa::Script&)> Arrange;
    int HostApi;      // picked after start-up
    int OutputDevice; // selected then
};

void PrintTo(const RefusalRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

std::vector<RefusalRow> RefusalRows()
{
    return {
        {"the input has one channel", [](FakePa::Script& S) { S.Devices[1].MaxInputChannels = 1; },
         0, 2},
        {"the output has one channel",
         [](FakePa::Script& S) { S.Devices[2].MaxOutputChannels = 1; }, 0, 2},
        {"the output runs only at 48000 Hz",
         [](FakePa::Script& S) { S.Devices[2].SampleRates = {48000.0}; }, 0, 2},
        // A host API with outputs only keeps the input device of the one
        // before: the pair spans two host APIs.
        {"input and output belong to two host APIs",
         [](FakePa::Script& S) {
             S.HostApis.push_back({"Outputs only", std::nullopt});
             S.Devices.push_back({"speaker", 1, 0, 2});
         },
         1, 3},
    };
}

class AFormatTheDevicesRefuse : public TestSequence,
                                public testing::WithParamInterface<RefusalRow> {};

TEST_P(AFormatTheDevicesRefuse, RunsNoStreamAndCompletes)
{
    const RefusalRow& R = GetParam();
    FakePa::Script S = Interface();
    R.Arrange(S);
    Start(S);
    if (R.HostApi != 0)
        Pick(Form->ComboBox1, R.HostApi);
    ASSERT_EQ(Form->OutputDevice, R.OutputDevice);
    PressTest();
    EXPECT_EQ(Masked(Form->Memo1->Lines()),
              SettingsBlock(Version, VersionNumber, R.HostApi, 1, R.OutputDevice) +
                  TestHeader(1, R.OutputDevice) + AllConfigurations(true) + CompletionLines);
    EXPECT_EQ(Answerer->Texts(), Prompts(0));
    EXPECT_EQ(FakePa::CallCount("Pa_IsFormatSupported"), 4);
    EXPECT_TRUE(FakePa::Streams().empty());
}

INSTANTIATE_TEST_SUITE_P(TestSequence, AFormatTheDevicesRefuse, testing::ValuesIn(RefusalRows()),
                         RowName<RefusalRow>);

TEST_F(TestSequence, APressAfterAFailureFindsTheTimerRunningAndStopsIt)
{
    FakePa::Script S = Interface();
    S.Results["Pa_OpenStream"] = {paDeviceUnavailable};
    Start(S);
    PressTest();
    ASSERT_TRUE(Form->Timer1->Enabled());

    PressTest();
    EXPECT_EQ(Answerer->Texts(), Prompts(0) + Prompts(4));
    EXPECT_FALSE(Form->Timer1->Enabled());
    EXPECT_EQ(Form->StaticText1->text(), "0:00:00");
    EXPECT_EQ(Masked(Form->Memo1->Lines()).mid(8 + 5 + 6, 4),
              ErrorBlock(paDeviceUnavailable, "Device unavailable"));
    EXPECT_EQ(Masked(Form->Memo1->Lines()).mid(8 + 5 + 6 + 4),
              TestHeader(1, 2) + AllConfigurations() + CompletionLines);
}

// A device one client holds at a time (an ALSA hw: device): a stream that
// stalled is aborted and closed, so that the next press finds the device
// free and runs all four configurations.
TEST_F(TestSequence, AStallOnAnExclusiveDeviceLeavesItFreeForTheNextPress)
{
    FakePa::Script S = Interface();
    S.Devices[1].Exclusive = true;
    S.Devices[2].Exclusive = true;
    Start(S);
    AnswerGoOnOnceTheClockMoved([GoOns = 0]() mutable {
        if (GoOns++ == 0)
            FakePa::StreamsStall(true);
    });
    PressTest();
    const QStringList First = SettingsBlock(Version, VersionNumber, 0, 1, 2) + TestHeader(1, 2) +
                              AllConfigurations().mid(0, 6) +
                              ErrorBlock(paTimedOut, "Wait timed out");
    EXPECT_EQ(Masked(Form->Memo1->Lines()), First);
    EXPECT_EQ(FakePa::OpenStreams(), 0);
    EXPECT_EQ(Form->Stream, nullptr);

    PressTest();
    EXPECT_EQ(Masked(Form->Memo1->Lines()),
              First + TestHeader(1, 2) + AllConfigurations() + CompletionLines);
    EXPECT_EQ(FakePa::Streams().size(), 5u);
    EXPECT_EQ(FakePa::OpenStreams(), 0);
}

// A stream whose stop and abort both failed still runs on a device one
// client holds: the next press aborts it again and, once that returned,
// closes it, and then finds the device free.
TEST_F(TestSequence, TheNextPressClosesAStreamLeftRunning)
{
    FakePa::Script S = Interface();
    S.Devices[1].Exclusive = true;
    S.Devices[2].Exclusive = true;
    S.Results["Pa_StopStream"] = {paTimedOut};
    S.Results["Pa_AbortStream"] = {paInternalError};
    Start(S);
    PressTest();
    PaStream* Left = Form->Stream;
    ASSERT_NE(Left, nullptr);
    ASSERT_EQ(Pa_IsStreamActive(Left), 1) << "the failed stop and abort leave it running";

    PressTest();
    EXPECT_EQ(Form->Stream, nullptr);
    const QStringList Log = Masked(Form->Memo1->Lines());
    const QStringList Second = TestHeader(1, 2) + AllConfigurations() + CompletionLines;
    EXPECT_EQ(Log.mid(Log.size() - Second.size()), Second);
    EXPECT_EQ(FakePa::Streams().size(), 5u);
    EXPECT_EQ(FakePa::OpenStreams(), 0);
}

TEST_F(TestSequence, TheWindowCanGoWhileTheTimerRuns)
{
    FakePa::Script S = Interface();
    S.Results["Pa_StartStream"] = {0, paInternalError};
    Start(S);
    PressTest();
    ASSERT_TRUE(Form->Timer1->Enabled());
    EXPECT_NE(Form->StaticText1->text(), "0:00:00") << "the clock shows the first stream's time";
    QPointer<TTimer> Timer = Form->Timer1;
    int Stops = 0;
    QObject::connect(Timer, &TTimer::StopTimer, [&] { ++Stops; });
    Answerer.reset();
    Form.reset();
    // The timer went with the window, so no tick can reach it afterwards,
    // and its stop event did not reach the window on the way out.
    EXPECT_TRUE(Timer.isNull());
    EXPECT_EQ(Stops, 0);
}

struct ClockRow {
    std::optional<double> Time;
    const char* Caption;
};

TEST_F(TestSequence, TheClockShowsTheRoundedStreamTimeOnEveryTick)
{
    Start(Interface());
    const ClockRow Rows[] = {
        {std::nullopt, "0:00:00"},
        {0.4, "0:0:0"},
        {0.5, "0:0:0"},
        {1.5, "0:0:2"},
        {2.5, "0:0:2"},
        {59.5, "0:1:0"},
        {3600 + 120 + 5.2, "1:2:5"},
        {std::nullopt, "1:2:5"},
        {86400 - 0.4, "24:0:0"},
        {25 * 3600 + 61, "25:1:1"},
        {4294967295.0, "1193046:28:15"},
        {4294967296.0, "1193046:28:15"},
        {-1.0, "1193046:28:15"},
        {std::numeric_limits<double>::quiet_NaN(), "1193046:28:15"},
    };
    for (const ClockRow& R : Rows) {
        if (R.Time)
            StreamClock.Publish(*R.Time);
        else
            StreamClock.Clear();
        Form->Timer1Timer(Form->Timer1);
        EXPECT_EQ(Form->StaticText1->text(), R.Caption) << R.Time.value_or(-99);
    }
    // The timer's own ticks, and its stop.
    StreamClock.Publish(7.0);
    Form->Timer1->SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return Form->StaticText1->text() == "0:0:7"; }, 2000));
    Form->Timer1->SetEnabled(false);
    EXPECT_EQ(Form->StaticText1->text(), "0:00:00");
}

// A version text with which the log at the first "go on ?" outgrows a log
// box like Log, and whose line wraps once more when the scroll bar takes its
// share of the box's width.
std::string VersionThatWrapsWithTheScrollBar(const TMemo* Log)
{
    const auto Probe = [Log](Qt::ScrollBarPolicy Policy) {
        auto Box = std::make_unique<TMemo>();
        Box->setFont(Log->font());
        Box->setFixedSize(Log->size());
        Box->setVerticalScrollBarPolicy(Policy);
        Box->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Box.get()));
        return Box;
    };
    const auto Without = Probe(Qt::ScrollBarAlwaysOff);
    const auto With = Probe(Qt::ScrollBarAlwaysOn);
    const auto Fill = [](TMemo* Box, const QStringList& Lines) {
        Box->Clear();
        for (const QString& Line : Lines)
            Box->Append(Line);
        return Box->document()->lineCount();
    };
    std::string Text = "PortAudio V19.7.0-devel, revision ";
    for (int I = 0; I < 200; ++I, Text += "0123456789abcdef"[I % 16]) {
        const QStringList AtFirstGoOn =
            SettingsBlock(QString::fromStdString(Text), VersionNumber, 0, 1, 2) + TestHeader(1, 2) +
            ConfigurationBlock(0, false, false);
        const int LinesWithout = Fill(Without.get(), AtFirstGoOn);
        if (Without->verticalScrollBar()->maximum() > 0 &&
            Fill(With.get(), AtFirstGoOn) > LinesWithout)
            return Text;
    }
    ADD_FAILURE() << "no version text wraps at the scroll bar";
    return Text;
}

// The log box during a Test: at every prompt its newest line is shown whole.
// The scroll bar comes up while the first "go on ?" is shown; the box gets
// narrower and the version line wraps once more, which moves the end of the
// text down after the append that scrolled to it.
TEST_F(TestSequence, TheLogShowsItsNewestLineWholeAtEveryPrompt)
{
    Start(Interface());
    FakePa::Script S = Interface();
    S.VersionText = VersionThatWrapsWithTheScrollBar(Form->Memo1);
    TearDown();
    Start(S);
    TMemo* Log = Form->Memo1;
    QStringList Cut;
    Answerer->MayDismiss = [&](const SeenBox& Box, QMessageBox*) {
        if (Box.Text == "go on ?" && Form->StaticText1->text() == Box.ClockAtOpen)
            return false;
        QTextCursor End(Log->document());
        End.movePosition(QTextCursor::End);
        if (!Log->viewport()->rect().contains(Log->cursorRect(End)))
            Cut << Box.Text + " after \"" + Log->Lines().last() + "\"";
        return true;
    };
    PressTest();
    ASSERT_EQ(Answerer->Texts(), Prompts(4));
    EXPECT_TRUE(Log->verticalScrollBar()->isVisible()) << "the log outgrew the box";
    EXPECT_EQ(Cut, QStringList{}) << "the newest line was cut off";
}

// A stream call that fails with a host error: the error block carries the
// host's own text on a line of its own, after the library's.
TEST_F(TestSequence, AHostErrorAddsTheHostsOwnTextToTheErrorBlock)
{
    FakePa::Script S = Interface();
    S.Results["Pa_OpenStream"] = {paUnanticipatedHostError};
    S.HostErrorText = "Device or resource busy";
    Start(S);
    PressTest();
    const QStringList Log = Masked(Form->Memo1->Lines());
    EXPECT_EQ(Log.mid(Log.size() - 5),
              ErrorBlock(paUnanticipatedHostError, "Unanticipated host error") +
                  QStringList{"     Host error:\tDevice or resource busy"});
}

// A press that is no user input reaches the button past the modal box: a
// screen reader's action goes through animateClick and a timer to click.
// While a Test runs it starts nothing: one Test, one series of boxes.
TEST_F(TestSequence, APressThatReachesTheButtonDuringATestStartsNothing)
{
    Start(Interface());
    AnswerGoOnOnceTheClockMoved([this, Pressed = false]() mutable {
        if (!Pressed) {
            Pressed = true;
            Form->Button2->click();
        }
    });
    PressTest();
    const QStringList Log = Masked(Form->Memo1->Lines());
    EXPECT_EQ(Log.count("Configuration 0"), 1);
    EXPECT_EQ(Log, SettingsBlock(Version, VersionNumber, 0, 1, 2) + TestHeader(1, 2) +
                       AllConfigurations() + CompletionLines);
    EXPECT_EQ(Answerer->Texts(), Prompts(4));
    EXPECT_EQ(FakePa::Streams().size(), 4u);
    // Once the press is over, the button works again.
    PressTest();
    EXPECT_EQ(Masked(Form->Memo1->Lines()).count("Configuration 0"), 2);
}

// After the user has emptied the log by hand, the next line is its first.
TEST_F(TestSequence, ALogEmptiedByHandTakesTheNextLineAsItsFirst)
{
    Start(Interface());
    TMemo* Log = Form->Memo1;
    Log->setFocus();
    QTest::keyClick(Log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Log, Qt::Key_Delete);
    ASSERT_TRUE(Log->toPlainText().isEmpty());
    PressTest();
    EXPECT_EQ(Masked(Log->Lines()), TestHeader(1, 2) + AllConfigurations() + CompletionLines);
}

} // namespace
