// SPDX-License-Identifier: MIT

// The program from the command line on a private JACK server, as a script
// or a remote shell runs it: the real program, in a process of its own,
// with no display; its exit status, its output and its JSON.

#include <gtest/gtest.h>
#include <portaudio.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "GuiTest.h"
#include "JackServer.h"
#include "PortLoop.h"
#include "ProgramRun.h"

namespace {

testing::Environment* const Leftovers = testing::AddGlobalTestEnvironment(new TJackLeftovers);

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

TEST_F(CommandLine, CheckRunsAllFourConfigurationsAndPasses)
{
    StartServer();
    const TProgramRun Text = Tandemo({"--check", "--host-api", "JACK", "--seconds", "1"});
    EXPECT_EQ(Text.Status, 0) << Text.Out << Text.Err;
    std::cout << "[ cli ] --check --seconds 1 took " << Text.Seconds << " s for 4 s of audio\n";

    // The window's log lines for a Test, with the measured lines between.
    std::vector<std::string> Window;
    int Ran = 0;
    int Advanced = 0;
    for (const std::string& Line : Text.OutLines()) {
        if (!IsMeasured(Line))
            Window.push_back(Line);
        Ran += Line == "  result: ran";
        Advanced += Line == "  stream clock: advanced";
    }
    ASSERT_FALSE(Window.empty());
    const std::string Verdict = Window.back();
    Window.pop_back();
    EXPECT_EQ(ToQt(Window), SettingsBlock(QString::fromUtf8(Pa_GetVersionText()), Pa_GetVersion(),
                                          Jack, System, System) +
                                TestHeader(System, System) + AllConfigurations() + CompletionLines +
                                QStringList{""});
    EXPECT_EQ(Ran, 4);
    EXPECT_EQ(Advanced, 4);
    EXPECT_EQ(Verdict, "Check passed: all four configurations ran on input device " +
                           std::to_string(System) + " and output device " + std::to_string(System) +
                           ".");

    const TProgramRun Json =
        Tandemo({"--check", "--host-api", "JACK", "--seconds", "0.5", "--json"});
    EXPECT_EQ(Json.Status, 0) << Json.Out << Json.Err;
    const QJsonObject Document = JsonOf(Json.Out);
    EXPECT_TRUE(Document["passed"].toBool());
    EXPECT_EQ(Document["host_api"]["index"].toInt(-1), Jack);
    EXPECT_EQ(Document["input"]["name"].toString(), "system");
    EXPECT_EQ(Document["output"]["index"].toInt(-1), System);
    const QJsonArray Configurations = Document["configurations"].toArray();
    ASSERT_EQ(Configurations.size(), 4);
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
        for (const char* Key : {"input_underflow", "input_overflow", "output_underflow",
                                "output_overflow", "priming_output"})
            EXPECT_TRUE(Configuration["status_flags"][Key].isDouble()) << Key;
        EXPECT_TRUE(Configuration["stream_clock_advanced"].toBool());
    }
}

TEST_F(CommandLine, AServerWithOneChannelEachWayFailsTheCheck)
{
    StartServer(1);
    const TProgramRun Run = Tandemo({"--check", "--host-api", "JACK", "--seconds", "0.2"});
    EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
    const std::vector<std::string> Lines = Run.OutLines();
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back(), "Check failed: configuration 0: format not supported; configuration "
                            "1: format not supported; configuration 2: format not supported; "
                            "configuration 3: format not supported.");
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
        Tandemo({"--check", "--host-api", "JACK", "--seconds", "0.5", "--loopback", "--exact"});
    EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
    const std::vector<std::string> Lines = Run.OutLines();
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back(), "Check failed: configuration 0: nothing came back; configuration 1: "
                            "nothing came back; configuration 2: nothing came back; "
                            "configuration 3: nothing came back.");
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

} // namespace
