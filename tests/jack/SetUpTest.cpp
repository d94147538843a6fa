// SPDX-License-Identifier: MIT

// The check at a set-up of its own on a private JACK server at 48000 Hz:
// the rate chosen or the devices' own, a rate the server refuses, one input
// to two outputs, and every sample format through the wire copy. The real
// program, in a process of its own, with no display; its text and its JSON.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "jack/JackServer.h"
#include "support/ProgramRun.h"
#include "support/Scratch.h"

namespace {

// (The program's other tests, CommandLineTest.cpp, free what killed runs
// left before any server starts.)

// Long enough for a few configurations of a second on a loaded machine; a
// run that takes longer has hung.
constexpr int ProgramBoundMs = 60000;

QJsonObject JsonOf(const std::string& Text)
{
    QJsonParseError Error{};
    const QJsonDocument Document = QJsonDocument::fromJson(QByteArray::fromStdString(Text), &Error);
    EXPECT_EQ(Error.error, QJsonParseError::NoError) << Error.errorString().toStdString() << " in\n"
                                                     << Text;
    return Document.object();
}

std::string JsonText(const QJsonValue& Value)
{
    const QByteArray Text = QJsonDocument(QJsonArray{Value}).toJson(QJsonDocument::Compact);
    return Text.mid(1, Text.size() - 2).toStdString();
}

// A configuration that ran and worked, or whose only faults are the xruns
// the dummy server reports on a loaded machine (its timer waking late),
// which the check must count as lost audio.
void ExpectRanClean(const QJsonObject& Configuration)
{
    EXPECT_EQ(Configuration["result"].toString(), "ran") << JsonText(Configuration);
    if (Configuration["worked"].toBool())
        return;
    for (const QJsonValue& Code : Configuration["fault_codes"].toArray())
        EXPECT_EQ(Code.toString(), "lost_audio") << JsonText(Configuration["faults"]);
}

class CheckSetUp : public testing::Test {
protected:
    void SetUp() override
    {
        Server = std::make_unique<TJackServer>(Scratch,
                                               TJackServerOptions{.Rate = 48000, .Period = 128});
        ASSERT_TRUE(Server->Start()) << Server->Failure();
        Environment = std::make_unique<TJackEnvironment>(Server->Name());
    }

    // The check on the server's system device, with the options given.
    static TProgramRun Check(std::vector<std::string> Options)
    {
        std::vector<std::string> Arguments = {"--check", "--host-api", "JACK", "--seconds", "1"};
        Arguments.insert(Arguments.end(), Options.begin(), Options.end());
        TProgramRun Run = RunProgram(TANDEMO_PROGRAM, Arguments, ProgramBoundMs,
                                     {"DISPLAY", "WAYLAND_DISPLAY"}, {{"QT_QPA_PLATFORM", "xcb"}});
        EXPECT_NE(Run.Status, -1) << "tandemo did not end within " << ProgramBoundMs / 1000 << " s";
        EXPECT_TRUE(Run.Status == 0 || Run.Status == 1) << Run.Out << Run.Err;
        return Run;
    }

    TScratchDir Scratch;
    std::unique_ptr<TJackServer> Server;
    std::unique_ptr<TJackEnvironment> Environment;
};

// The rate named, or the devices' own with "device", runs and is reported;
// without one the check asks for the Test's 44100 Hz, which the server
// refuses, and fails.
TEST_F(CheckSetUp, TheRateChosenOrTheDevicesRunsAndIsReported)
{
    for (const std::string Rate : {"48000", "device"}) {
        SCOPED_TRACE("--rate " + Rate);
        const TProgramRun Run =
            Check({"--rate", Rate, "--frames", "128", "--layout", "0,3", "--json"});
        const QJsonObject Document = JsonOf(Run.Out);
        EXPECT_EQ(Document["passed"].toBool(), Run.Status == 0);
        EXPECT_EQ(Document["set_up"]["sample_rate"].toDouble(), 48000.0);
        EXPECT_EQ(Document["set_up"]["sample_rate_from"].toString(),
                  Rate == "device" ? "device" : "option");
        EXPECT_EQ(JsonText(Document["set_up"]["configurations"]), "[0,3]");
        const QJsonArray Configurations = Document["configurations"].toArray();
        ASSERT_EQ(Configurations.size(), 2) << Run.Out;
        for (const QJsonValue& Value : Configurations) {
            const QJsonObject Configuration = Value.toObject();
            ExpectRanClean(Configuration);
            EXPECT_EQ(Configuration["sample_rate"].toDouble(), 48000.0);
            EXPECT_EQ(Configuration["frames_per_buffer"].toInt(), 128);
            EXPECT_EQ(Configuration["frames"].toInteger(),
                      128 * Configuration["callbacks"].toInteger());
            // A second at 48000 Hz is 375 buffers of 128 frames; a loaded
            // machine loses a few.
            EXPECT_GT(Configuration["callbacks"].toInt(), 200);
            EXPECT_EQ(Configuration["suggested_latency"]["kind"].toString(), "low");
            EXPECT_GT(Configuration["suggested_latency"]["input_s"].toDouble(), 0.0);
            EXPECT_GT(Configuration["suggested_latency"]["output_s"].toDouble(), 0.0);
        }
        if (Run.Status == 0) {
            EXPECT_EQ(Document["verdict"].toString().indexOf(
                          "Check passed: all 2 configurations (0, 3) worked on input device "),
                      0)
                << Run.Out;
        }
    }

    const TProgramRun Text = Check({"--rate", "device", "--layout", "nn"});
    for (const char* Line :
         {"\n  set-up: 48000 Hz (the devices' default), 64 frames, 2 in / 2 out, float32, "
          "latency low, configuration 3\n",
          "\nframesPerCallback:\t64\n  set-up: 48000 Hz, 64 frames, 2 in / 2 out, float32, "
          "latency low (input "})
        EXPECT_NE(Text.Out.find(Line), std::string::npos) << Line << " in\n" << Text.Out;

    const TProgramRun Refused = Check({"--layout", "0", "--json"});
    EXPECT_EQ(Refused.Status, 1) << Refused.Out;
    const QJsonObject Document = JsonOf(Refused.Out);
    EXPECT_EQ(Document["set_up"]["sample_rate"].toDouble(), 44100.0);
    const QJsonArray Configurations = Document["configurations"].toArray();
    ASSERT_EQ(Configurations.size(), 1) << Refused.Out;
    const QJsonObject Configuration = Configurations.at(0).toObject();
    EXPECT_EQ(Configuration["result"].toString(), "unsupported");
    EXPECT_EQ(Configuration["sample_rate"].toDouble(), 44100.0);
    EXPECT_EQ(JsonText(Configuration["fault_codes"]), "[\"unsupported\"]");
    EXPECT_FALSE(Document["passed"].toBool());
}

// One input and two outputs: the stream runs, its one input channel has its
// peak, and the report says that the second output carries a copy of the
// input.
TEST_F(CheckSetUp, OneInputToTwoOutputsSaysWhatTheSecondCarries)
{
    const TProgramRun Text = Check({"--rate", "48000", "--channels", "1,2", "--layout", "0,3"});
    const std::vector<std::string> Lines = Text.OutLines();
    const auto Count = [&Lines](const std::string& Line) {
        return std::count(Lines.begin(), Lines.end(), Line);
    };
    EXPECT_EQ(Count("  result: ran"), 2) << Text.Out;
    // The dummy server's capture ports carry digital silence.
    EXPECT_EQ(Count("  input peak: silence"), 2) << Text.Out;
    EXPECT_EQ(Count("  note: output 2 carries a copy of input 1, the last input channel"), 2)
        << Text.Out;
    EXPECT_EQ(Count(" input channels:\t1"), 2) << Text.Out;
    EXPECT_EQ(Count(" output channels:\t2"), 2) << Text.Out;

    const TProgramRun Json =
        Check({"--rate", "48000", "--channels", "1,2", "--layout", "0,3", "--json"});
    const QJsonArray Configurations = JsonOf(Json.Out)["configurations"].toArray();
    ASSERT_EQ(Configurations.size(), 2) << Json.Out;
    for (const QJsonValue& Value : Configurations) {
        const QJsonObject Configuration = Value.toObject();
        ExpectRanClean(Configuration);
        EXPECT_EQ(Configuration["input_channels"].toInt(), 1);
        EXPECT_EQ(Configuration["output_channels"].toInt(), 2);
        EXPECT_EQ(JsonText(Configuration["extra_outputs"]),
                  "[{\"carries\":\"input_copy\",\"channel\":2,\"input\":1}]");
        EXPECT_EQ(JsonText(Configuration["input_peak_dbfs"]), "[null]");
        EXPECT_EQ(JsonText(Configuration["input_silence"]), "[true]");
    }
}

// Every sample format runs through the wire copy, interleaved and not, and
// is reported as asked.
TEST_F(CheckSetUp, EveryFormatRunsThroughTheWire)
{
    for (const char* Format : {"int16", "int24", "int32", "float32"}) {
        SCOPED_TRACE(Format);
        const TProgramRun Run =
            Check({"--rate", "48000", "--format", Format, "--layout", "0,3", "--json"});
        const QJsonObject Document = JsonOf(Run.Out);
        EXPECT_EQ(Document["set_up"]["sample_format"].toString(), Format);
        EXPECT_EQ(Document["passed"].toBool(), Run.Status == 0);
        const QJsonArray Configurations = Document["configurations"].toArray();
        ASSERT_EQ(Configurations.size(), 2) << Run.Out;
        for (const QJsonValue& Value : Configurations) {
            const QJsonObject Configuration = Value.toObject();
            ExpectRanClean(Configuration);
            EXPECT_EQ(Configuration["sample_format"].toString(), Format);
            EXPECT_GT(Configuration["callbacks"].toInt(), 200);
            EXPECT_TRUE(Configuration["stream_clock_advanced"].toBool());
        }
    }
}

} // namespace
