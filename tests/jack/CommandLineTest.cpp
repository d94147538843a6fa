// SPDX-License-Identifier: MIT

// The program from the command line on a private JACK server, as a script
// or a remote shell runs it: the real program, in a process of its own,
// with no display; its exit status, its output and its JSON.

#include <gtest/gtest.h>
#include <portaudio.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "support/GuiTest.h"
#include "jack/JackServer.h"
#include "jack/PortLoop.h"
#include "support/Process.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace {

testing::Environment* const Leftovers = testing::AddGlobalTestEnvironment(new TJackLeftovers);

// A period of the test server: 64 frames at 44100 Hz, in milliseconds.
constexpr double PeriodMs = 64 / 44.1;

// Long enough for four configurations of a few seconds on a loaded machine;
// a run that takes longer has hung.
constexpr int ProgramBoundMs = 120000;

// What the program's lines say that the window's log does not: measured
// values, one per line, two blanks and a word in lower case ("  result:
// ran"). The window's own lines that start with two blanks go on in upper
// case.
bool IsMeasured(const std::string& Line)
{
    return Line.size() > 2 && Line.rfind("  ", 0) == 0 && std::islower(Line[2]);
}

QStringList ToQt(const std::vector<std::string>& Lines)
{
    QStringList List;
    for (const std::string& Line : Lines)
        List << QString::fromStdString(Line);
    return List;
}

QJsonObject JsonOf(const std::string& Text)
{
    QJsonParseError Error{};
    const QJsonDocument Document = QJsonDocument::fromJson(QByteArray::fromStdString(Text), &Error);
    EXPECT_EQ(Error.error, QJsonParseError::NoError) << Error.errorString().toStdString() << " in\n"
                                                     << Text;
    EXPECT_TRUE(Document.isObject()) << Text;
    return Document.object();
}

// A JSON value as compact text, for comparisons that show what differs.
std::string JsonText(const QJsonValue& Value)
{
    const QByteArray Text = QJsonDocument(QJsonArray{Value}).toJson(QJsonDocument::Compact);
    return Text.mid(1, Text.size() - 2).toStdString();
}

class CommandLine : public testing::Test {
protected:
    void StartServer(int Channels = 2)
    {
        Server = std::make_unique<TJackServer>(Scratch, Channels);
        ASSERT_TRUE(Server->Start()) << Server->Failure();
        Environment = std::make_unique<TJackEnvironment>(Server->Name());
        // The indices as the library gives them to this process.
        ASSERT_EQ(Pa_Initialize(), paNoError);
        Jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
        System = Jack >= 0 ? Pa_HostApiDeviceIndexToDeviceIndex(Jack, 0) : paNoDevice;
        Pa_Terminate();
        ASSERT_GE(Jack, 0) << "the library does not list the JACK host API";
        ASSERT_GE(System, 0);
    }

    // The program as a remote shell starts it: no display to connect to, and
    // Qt told to use the X11 one, so that an application object would end
    // the program.
    static TProgramRun Tandemo(const std::vector<std::string>& Arguments,
                               const std::function<void()>& WhileRunning = {})
    {
        TProgramRun Run =
            RunProgram(TANDEMO_PROGRAM, Arguments, ProgramBoundMs, {"DISPLAY", "WAYLAND_DISPLAY"},
                       {{"QT_QPA_PLATFORM", "xcb"}}, WhileRunning);
        EXPECT_NE(Run.Status, -1) << "tandemo did not end within " << ProgramBoundMs / 1000 << " s";
        return Run;
    }

    TScratchDir Scratch;
    std::unique_ptr<TJackServer> Server;
    std::unique_ptr<TJackEnvironment> Environment;
    PaHostApiIndex Jack = -1;
    PaDeviceIndex System = paNoDevice;
};

TEST_F(CommandLine, ListShowsTheJackHostApiAndItsDeviceWithNoDisplay)
{
    StartServer();
    const TProgramRun Text = Tandemo({"--list"});
    EXPECT_EQ(Text.Status, 0) << Text.Err;
    const std::string HostApiLine =
        "Host API " + std::to_string(Jack) + " = JACK Audio Connection Kit\t";
    const std::string DeviceLine =
        "  " + std::to_string(System) + " = system\tin: 2\tout: 2\t44100 Hz\tlow latency in: ";
    EXPECT_NE(Text.Out.find("\n" + HostApiLine), std::string::npos) << Text.Out;
    EXPECT_NE(Text.Out.find("\n" + DeviceLine), std::string::npos) << Text.Out;
    EXPECT_EQ(Text.OutLines().at(0), std::string("PA version text:\t") + Pa_GetVersionText());

    const TProgramRun Json = Tandemo({"--list", "--json"});
    EXPECT_EQ(Json.Status, 0) << Json.Err;
    const QJsonObject Document = JsonOf(Json.Out);
    const QJsonObject HostApi = Document["host_apis"].toArray().at(Jack).toObject();
    EXPECT_EQ(HostApi["name"].toString(), "JACK Audio Connection Kit");
    EXPECT_EQ(HostApi["index"].toInt(-1), Jack);
    EXPECT_EQ(HostApi["device_count"].toInt(), 1);
    EXPECT_EQ(HostApi["default_input"].toInt(-1), System);
    bool Found = false;
    for (const QJsonValue& Value : Document["devices"].toArray()) {
        const QJsonObject Device = Value.toObject();
        if (Device["index"].toInt(-1) != System)
            continue;
        Found = true;
        EXPECT_EQ(Device["name"].toString(), "system");
        EXPECT_EQ(Device["host_api"].toInt(-1), Jack);
        EXPECT_EQ(Device["max_input_channels"].toInt(), 2);
        EXPECT_EQ(Device["max_output_channels"].toInt(), 2);
        EXPECT_EQ(Device["default_sample_rate"].toDouble(), 44100.0);
        EXPECT_GT(Device["default_low_output_latency_ms"].toDouble(), 0.0);
    }
    EXPECT_TRUE(Found) << Json.Out;
}

// The flags a configuration's verdict may name on the dummy server: JACK
// reports every xrun of its graph (its timer waking a few microseconds late
// on a loaded machine) as an input overflow and an output underflow, which
// the check, without a loop to measure the loss, must count as lost audio.
bool OnlyXrunFaults(const QJsonObject& Configuration)
{
    const QJsonObject Late = Configuration["status_flags_after_startup"].toObject();
    QStringList Expected;
    for (const char* Key :
         {"input_overflow", "output_underflow", "input_underflow", "output_overflow"}) {
        const int Count = Late[Key].toInt();
        if (Count > 0)
            Expected << QString(Key).replace('_', ' ') + " in " + QString::number(Count) +
                            (Count == 1 ? " callback" : " callbacks");
    }
    QStringList Faults;
    for (const QJsonValue& Fault : Configuration["faults"].toArray())
        Faults << Fault.toString();
    return !Expected.isEmpty() && Faults == Expected;
}

// Without a loop the check passes exactly when no configuration carried a
// flag once its stream had settled; each configuration that did not work
// names only those flags as its cause.
TEST_F(CommandLine, CheckRunsAllFourConfigurationsAndJudgesEach)
{
    StartServer();
    const TProgramRun Text = Tandemo({"--check", "--host-api", "JACK", "--seconds", "1"});
    ASSERT_TRUE(Text.Status == 0 || Text.Status == 1) << Text.Out << Text.Err;
    std::cout << "[ cli ] --check --seconds 1 took " << Text.Seconds << " s for 4 s of audio\n";

    // The window's log lines for a Test, with the check's own measured lines
    // between them instead of the window's one.
    std::vector<std::string> Window;
    int Ran = 0;
    int Advanced = 0;
    int Worked = 0;
    int Silent = 0;
    std::vector<double> MedianIntervalsMs;
    for (const std::string& Line : Text.OutLines()) {
        if (!IsMeasured(Line))
            Window.push_back(Line);
        if (const std::string Head = "  callback interval: 50% "; Line.rfind(Head, 0) == 0) {
            double Ms = 0.0;
            std::from_chars(Line.data() + Head.size(), Line.data() + Line.size(), Ms);
            MedianIntervalsMs.push_back(Ms);
        }
        Ran += Line == "  result: ran";
        Advanced += Line == "  stream clock: advanced";
        Worked += Line == "  verdict: worked";
        // The dummy server's capture ports carry digital silence.
        Silent += Line == "  input peak: silence, silence";
    }
    ASSERT_FALSE(Window.empty());
    const std::string Verdict = Window.back();
    Window.pop_back();
    QStringList Blocks = AllConfigurations();
    Blocks.removeAll(MeasuredMark);
    const bool Passed = Text.Status == 0;
    EXPECT_EQ(ToQt(Window), SettingsBlock(QString::fromUtf8(Pa_GetVersionText()), Pa_GetVersion(),
                                          Jack, System, System) +
                                TestHeader(System, System) + Blocks +
                                (Passed ? CompletionLines : QStringList{}) + QStringList{""});
    EXPECT_EQ(Ran, 4);
    EXPECT_EQ(Advanced, 4);
    EXPECT_EQ(Silent, 4);
    EXPECT_EQ(Worked == 4, Passed);
    // The server wakes the stream once a period of 64 frames at 44100 Hz:
    // half the callbacks come within a few per cent of 1.45 ms.
    ASSERT_EQ(MedianIntervalsMs.size(), 4u) << Text.Out;
    for (const double Ms : MedianIntervalsMs)
        EXPECT_NEAR(Ms, PeriodMs, PeriodMs * 0.05) << Text.Out;
    // Below the window's numbers, the command line names what they stand
    // for, and so does its verdict.
    const std::string Names = "  host API " + std::to_string(Jack) +
                              " (JACK Audio Connection Kit)\n  input device " +
                              std::to_string(System) + " (system)\n  output device " +
                              std::to_string(System) + " (system)\n";
    EXPECT_NE(Text.Out.find(Names), std::string::npos) << Text.Out;
    if (Passed)
        EXPECT_EQ(Verdict, "Check passed: all four configurations worked on input device " +
                               std::to_string(System) + " (system) and output device " +
                               std::to_string(System) + " (system) of host API " +
                               std::to_string(Jack) + " (JACK Audio Connection Kit).");
    else
        EXPECT_EQ(Verdict.rfind("Check failed: configuration ", 0), 0u) << Verdict;

    const TProgramRun Json = Tandemo({"--check", "--host-api", "JACK", "--seconds", "1", "--json"});
    ASSERT_TRUE(Json.Status == 0 || Json.Status == 1) << Json.Out << Json.Err;
    const QJsonObject Document = JsonOf(Json.Out);
    EXPECT_EQ(Document["passed"].toBool(), Json.Status == 0);
    EXPECT_EQ(Document["host_api"]["index"].toInt(-1), Jack);
    EXPECT_EQ(Document["input"]["name"].toString(), "system");
    EXPECT_EQ(Document["output"]["index"].toInt(-1), System);
    const QJsonArray Configurations = Document["configurations"].toArray();
    ASSERT_EQ(Configurations.size(), 4);
    bool AllWorked = true;
    for (int Number = 0; Number < 4; ++Number) {
        SCOPED_TRACE("configuration " + std::to_string(Number));
        const QJsonObject Configuration = Configurations.at(Number).toObject();
        EXPECT_EQ(Configuration["input_interleaved"].toBool(), Number < 2);
        EXPECT_EQ(Configuration["output_interleaved"].toBool(), Number % 2 == 0);
        EXPECT_EQ(Configuration["result"].toString(), "ran");
        EXPECT_TRUE(Configuration["error"].isNull());
        // A JACK stream's buffer is the server's period, 64 frames.
        EXPECT_EQ(Configuration["latency_frames"]["output"].toInt(), 64);
        EXPECT_GE(Configuration["latency_frames"]["input"].toInt(-1), 0);
        // Half a second is some 344 periods; a loaded machine loses a few.
        EXPECT_GT(Configuration["callbacks"].toInt(), 100);
        EXPECT_EQ(Configuration["frames"].toInteger(), 64 * Configuration["callbacks"].toInteger());
        for (const char* Flags : {"status_flags", "status_flags_after_startup"})
            for (const char* Key : {"input_underflow", "input_overflow", "output_underflow",
                                    "output_overflow", "priming_output"})
                EXPECT_TRUE(Configuration[Flags][Key].isDouble()) << Flags << "." << Key;
        // Digital silence on both channels: no level, written as null, and
        // silence, which a channel not measured would not be.
        EXPECT_EQ(JsonText(Configuration["input_peak_dbfs"]), "[null,null]");
        EXPECT_EQ(JsonText(Configuration["input_silence"]), "[true,true]");
        EXPECT_GE(Configuration["longest_gap_s"].toDouble(-1), 0.0);
        EXPECT_LE(Configuration["longest_gap_s"].toDouble(-1), 0.5);
        EXPECT_TRUE(Configuration["stream_clock_advanced"].toBool());
        const QJsonObject Interval = Configuration["callback_interval"].toObject();
        EXPECT_NEAR(Interval["p50_ms"].toDouble(), PeriodMs, PeriodMs * 0.05) << JsonText(Interval);
        EXPECT_NEAR(Interval["p50_periods"].toDouble(), 1.0, 0.05) << JsonText(Interval);
        EXPECT_LE(Interval["p50_ms"].toDouble(), Interval["p99_ms"].toDouble());
        EXPECT_LE(Interval["p99_ms"].toDouble(), Interval["max_ms"].toDouble());
        EXPECT_DOUBLE_EQ(Interval["max_periods"].toDouble() * PeriodMs,
                         Interval["max_ms"].toDouble());
        // Half a second after the start-up: some 344 periods.
        EXPECT_GT(Interval["count"].toInteger(), 100);
        EXPECT_LT(Interval["count"].toInteger(), Configuration["callbacks"].toInteger());
        // JACK's own load figure, for the server's whole cycle, or none.
        const QJsonValue Load = Configuration["cpu_load"];
        EXPECT_TRUE(Load.isNull() || (Load.toDouble() > 0.0 && Load.toDouble() <= 1.0))
            << JsonText(Load);
        EXPECT_TRUE(Configuration["notes"].toArray().contains("the input heard only silence"))
            << JsonText(Configuration["notes"]);
        const bool ConfigurationWorked = Configuration["worked"].toBool();
        AllWorked = AllWorked && ConfigurationWorked;
        if (ConfigurationWorked)
            EXPECT_EQ(JsonText(Configuration["faults"]), "[]");
        else
            EXPECT_TRUE(OnlyXrunFaults(Configuration)) << JsonText(Configuration["faults"]);
    }
    EXPECT_EQ(Document["passed"].toBool(), AllWorked);
}

TEST_F(CommandLine, AServerWithOneChannelEachWayFailsTheCheck)
{
    StartServer(1);
    const TProgramRun Run = Tandemo({"--check", "--host-api", "JACK", "--seconds", "1"});
    EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
    const std::vector<std::string> Lines = Run.OutLines();
    ASSERT_FALSE(Lines.empty());
    const std::string Refusal = std::string("format not supported: ") +
                                Pa_GetErrorText(paInvalidChannelCount) + " (" +
                                std::to_string(paInvalidChannelCount) + ")";
    EXPECT_EQ(Lines.back(), "Check failed: configuration 0: " + Refusal +
                                "; configuration 1: " + Refusal + "; configuration 2: " + Refusal +
                                "; configuration 3: " + Refusal + ".");
    EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "requested format is not supported"), 4);
    EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "** Full duplex sound test complete. **"), 0)
        << "a refused format is no completed test";
}

TEST_F(CommandLine, ExactLoopbackThroughTheStreamsOwnPortsComesBackBitForBit)
{
    StartServer();
    // The cable joins each stream's ports only once the stream runs, as a
    // user on JACK has to: its ports exist only then.
    TPortLoop Cable;
    ASSERT_TRUE(Cable.Open());
    const std::optional<std::int64_t> Feedback = Cable.FeedbackDelay(10.0);
    ASSERT_TRUE(Feedback) << "nothing came back through the test's own looped ports";

    const TProgramRun Run = Tandemo(
        {"--check", "--host-api", "JACK", "--seconds", "1", "--loopback", "--exact", "--json"},
        [&] { Cable.Poll(); });
    EXPECT_EQ(Run.Status, 0) << Run.Out << Run.Err;
    EXPECT_EQ(Cable.Loops(), 8) << "two channels of four streams";
    const QJsonObject Document = JsonOf(Run.Out);
    EXPECT_TRUE(Document["passed"].toBool()) << Run.Out;
    const QJsonArray Configurations = Document["configurations"].toArray();
    ASSERT_EQ(Configurations.size(), 4);
    for (int Number = 0; Number < 4; ++Number) {
        SCOPED_TRACE("configuration " + std::to_string(Number));
        const QJsonObject Configuration = Configurations.at(Number).toObject();
        const QJsonObject Loop = Configuration["loopback"].toObject();
        // Frames that went out before the cable joined the ports are no
        // loss of the stream's: nothing after the signal first came back is.
        EXPECT_EQ(JsonText(Configuration["worked"]), "true");
        EXPECT_EQ(JsonText(Configuration["faults"]), "[]");
        // The signal came in, so no silence; the library's xrun flags are
        // told as notes only, since the loop measured what was lost.
        for (const QJsonValue& Note : Configuration["notes"].toArray())
            EXPECT_EQ(Note.toString().indexOf("the library reported "), 0) << JsonText(Note);
        EXPECT_EQ(Loop["exact"], QJsonValue(true)) << QJsonDocument(Loop).toJson().toStdString();
        EXPECT_FALSE(Loop["channels_swapped"].toBool(true));
        EXPECT_EQ(Loop["inserted_frames"].toInt(-1), 0);
        // What JACK takes to bring an output back to an input, plus the
        // stream's own buffering on each side.
        const int Input = Configuration["latency_frames"]["input"].toInt(-1);
        const int Output = Configuration["latency_frames"]["output"].toInt(-1);
        const std::int64_t Expected = *Feedback + Input + Output;
        EXPECT_EQ(Loop["delay_frames"].toInteger(-1), Expected);
        for (const QJsonValue& Channel : Loop["channels"].toArray())
            EXPECT_EQ(Channel["delay_frames"].toInteger(-1), Expected);
        std::cout << "[ cli ] configuration " << Number << ": the check reports a delay of "
                  << Loop["delay_frames"].toInteger(-1) << " frames; the test measures " << Expected
                  << " (JACK's feedback " << *Feedback << " + stream input " << Input
                  << " + output " << Output << "); lost before the link "
                  << Loop["lost_frames"].toInteger(-1) << " frames\n";
    }
}

TEST_F(CommandLine, LoopbackWithNothingConnectedSaysNothingCameBack)
{
    StartServer();
    const TProgramRun Run =
        Tandemo({"--check", "--host-api", "JACK", "--seconds", "1", "--loopback", "--exact"});
    EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
    const std::vector<std::string> Lines = Run.OutLines();
    ASSERT_FALSE(Lines.empty());
    // The loop's fault comes last in each configuration's verdict, after
    // any the stream itself had.
    const std::string Fault = "nothing came back";
    const auto NamesTheLoop = [&](const std::string& Line) {
        return Line.rfind("  verdict: failed: ", 0) == 0 && Line.size() >= Fault.size() &&
               Line.compare(Line.size() - Fault.size(), Fault.size(), Fault) == 0;
    };
    EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(), NamesTheLoop), 4) << Run.Out;
    EXPECT_EQ(Lines.back().rfind("Check failed: configuration 0: ", 0), 0u) << Lines.back();
    EXPECT_NE(Lines.back().find("configuration 3: "), std::string::npos) << Lines.back();
    EXPECT_EQ(Lines.back().substr(Lines.back().size() - Fault.size() - 1), Fault + ".");
}

TEST_F(CommandLine, BadArgumentsAndUnknownDevicesExitWithTwoAndTheChoices)
{
    StartServer();
    const std::string Device = std::to_string(System) + " = system";
    struct TCase {
        std::vector<std::string> Arguments;
        std::string Says; // a part of what stderr must say
    } const Cases[] = {
        {{"--check", "--host-api", "JACK", "--input", "no such device"}, "\n  " + Device},
        {{"--check", "--host-api", "JACK", "--output", "99"}, "\n  " + Device},
        {{"--check", "--host-api", "no such host API"}, "JACK Audio Connection Kit"},
        {{"--check", "--seconds", "0"}, "--seconds"},
        {{"--check", "--exact"}, "--exact needs --loopback"},
        {{"--list", "--input", "system"}, "--input belongs to --check"},
        {{"--check", "--frobnicate"}, "unknown option '--frobnicate'"},
    };
    for (const TCase& Case : Cases) {
        std::string Line;
        for (const std::string& Word : Case.Arguments)
            Line += Word + " ";
        SCOPED_TRACE(Line);
        const TProgramRun Run = Tandemo(Case.Arguments);
        EXPECT_EQ(Run.Status, 2);
        EXPECT_EQ(Run.Out, "") << "results only on stdout";
        EXPECT_NE(Run.Err.find(Case.Says), std::string::npos) << Run.Err;
    }
}

// The program with its outputs going into pipes, as a script that reads
// them sees it; Meanwhile is called every few milliseconds with the
// seconds since its start.
TProgramRun RunPiped(const std::vector<std::string>& Arguments, int BoundMs,
                     const std::function<void(double)>& Meanwhile)
{
    std::vector<std::string> Words{TANDEMO_PROGRAM};
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    return ::RunPiped(
        Words, BoundMs / 1000.0,
        [&Meanwhile](pid_t, double Seconds, const std::string&) { Meanwhile(Seconds); });
}

// What the server goes through while a check of five seconds a
// configuration runs: stopped (SIGSTOP) or killed at a time after the
// program's start, within configuration 0, and resumed later or never.
struct TServerFault {
    std::string Name;
    double StrikeAt = 0.0;
    bool Kill = false;
    double ResumeAt = 0.0; // for a stopped server
    // What configuration 0's verdict must name, one of these.
    std::vector<std::string> Causes;
    // Every later configuration fails too, each naming why.
    bool LaterFail = false;
};

class CommandLineFault : public CommandLine, public testing::WithParamInterface<TServerFault> {};

// The check ends on its own within a bound and without a crash, whatever
// the server does: its report is whole on a pipe, says that the check
// failed, and names the cause for configuration 0 (a stall, a server that
// went away, or a library call that never returned).
TEST_P(CommandLineFault, TheCheckEndsWithAWholeReportNamingTheCause)
{
    const TServerFault& Fault = GetParam();
    StartServer();
    const pid_t Group = Server->ProcessId();
    bool Struck = false;
    bool Resumed = false;
    const auto Strike = [&](double Seconds) {
        if (!Struck && Seconds >= Fault.StrikeAt) {
            Struck = true;
            if (Fault.Kill)
                Server->Kill();
            else
                kill(-Group, SIGSTOP);
        }
        if (Struck && !Fault.Kill && !Resumed && Seconds >= Fault.ResumeAt) {
            Resumed = true;
            kill(-Group, SIGCONT);
        }
    };
    constexpr int FaultBoundMs = 60000;
    const TProgramRun Run =
        RunPiped({"--check", "--host-api", "JACK", "--seconds", "5"}, FaultBoundMs, Strike);
    // The server goes on for the next test, or stops cleanly with this one.
    if (Struck && !Fault.Kill && !Resumed)
        kill(-Group, SIGCONT);
    ASSERT_TRUE(Struck) << "the program ended before the fault: " << Run.Out << Run.Err;

    std::cout << "[ fault ] " << Fault.Name << ": the check ended after " << Run.Seconds
              << " s with status " << Run.Status << "; " << Run.OutLines().back() << '\n';
    ASSERT_NE(Run.Status, -1) << "the check did not end within " << FaultBoundMs / 1000 << " s";
    EXPECT_LT(Run.Status, 128) << "a signal ended the check\n" << Run.Out << Run.Err;
    EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;

    // The whole report: each configuration with its verdict, then the
    // check's, the last line, complete.
    const std::vector<std::string> Lines = Run.OutLines();
    ASSERT_FALSE(Lines.empty()) << Run.Err;
    EXPECT_EQ(Run.Out.back(), '\n') << "the report is cut short";
    std::vector<std::string> Verdicts;
    for (std::size_t I = 0; I < Lines.size(); ++I)
        if (Lines[I].rfind("  verdict: ", 0) == 0)
            Verdicts.push_back(Lines[I]);
    for (int Number = 0; Number < 4; ++Number)
        EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "Configuration " + std::to_string(Number)),
                  1)
            << Run.Out;
    ASSERT_EQ(Verdicts.size(), 4u) << Run.Out;
    EXPECT_EQ(Run.Out.find("Check passed"), std::string::npos) << Run.Out;
    EXPECT_EQ(Run.Out.find("** Full duplex sound test complete. **"), std::string::npos)
        << "a failed check is no completed test";
    const std::string& Verdict = Lines.back();
    EXPECT_EQ(Verdict.rfind("Check failed: configuration 0: ", 0), 0u) << Verdict;

    const auto NamesACause = [&](const std::string& Text) {
        return std::any_of(Fault.Causes.begin(), Fault.Causes.end(), [&](const std::string& Cause) {
            return Text.find(Cause) != std::string::npos;
        });
    };
    EXPECT_TRUE(NamesACause(Verdicts[0])) << Verdicts[0];
    const std::size_t Next = Verdict.find("; configuration 1: ");
    EXPECT_TRUE(NamesACause(Verdict.substr(0, Next))) << Verdict;
    // On a server that is gone, the library's next answer is no cause: the
    // later configurations name the server instead, and none is tried.
    for (std::size_t Number = 1; Fault.LaterFail && Number < Verdicts.size(); ++Number)
        EXPECT_EQ(Verdicts[Number].rfind("  verdict: failed: ", 0), 0u)
            << "configuration " << Number << " on a server that is gone: " << Verdicts[Number];
    for (std::size_t Number = 1; Fault.Kill && Number < Verdicts.size(); ++Number)
        EXPECT_NE(Verdicts[Number].find("the JACK server is gone"), std::string::npos)
            << "configuration " << Number << ": " << Verdicts[Number];
    if (Fault.Kill) {
        EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "  result: not run"), 2) << Run.Out;
    }
}

const std::string Stalled = "stalled";
const std::string Gone = "went away";
const std::string Busy = "still holds the audio library";

INSTANTIATE_TEST_SUITE_P(
    ServerFaults, CommandLineFault,
    testing::Values(
        TServerFault{"the server is killed 3 s in", 3.0, true, 0.0, {Gone}, true},
        TServerFault{"the server stops 3 s in for 6 s", 3.0, false, 9.0, {Stalled, Busy}, false},
        TServerFault{"the server stops 3 s in for 2 s", 3.0, false, 5.0, {Stalled}, false}),
    RowName<TServerFault>);

} // namespace
