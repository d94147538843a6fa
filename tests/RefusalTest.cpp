// SPDX-License-Identifier: MIT

// A refused set-up against the stand-in library, scripted to refuse rates,
// formats, channel counts and latencies: which part the check finds the
// library refused, in the words its fault says it, and the probes' bounds.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakepa/FakePortAudio.h"
#include "run/CheckRun.h"
#include "run/SetUpProbe.h"
#include "run/StreamRun.h"

using namespace tandemo;

namespace {

using namespace std::chrono_literals;

// Makes a scripted device; a channel count of 0 leaves that side out, as for a microphone or a
// speaker. DefaultRate is not checked against Rates, so a caller that narrows the list has to pass
// a matching default too, as {48000}, 48000 does.
FakePa::Device Card(std::string Name, int In, int Out, std::vector<double> Rates = {44100, 48000},
                    double DefaultRate = 44100)
{
    FakePa::Device Device;
    Device.Name = std::move(Name);
    Device.MaxInputChannels = In;
    Device.MaxOutputChannels = Out;
    Device.SampleRates = std::move(Rates);
    Device.DefaultSampleRate = DefaultRate;
    return Device;
}

// The stand-in library with Script installed and initialised, and what it
// knows read as the faces read it.
class Refusal : public testing::Test {
protected:
    // GoogleTest runs this even when an ASSERT has ended the test body early, so a script does not
    // stay in place for the next test.
    void TearDown() override { FakePa::Reset(); }

    // The order matters: wait for the library to be idle, install the script, initialise, then
    // read the devices. A script replaced under a call still running could change what that call
    // sees, and a system read before the reset would not describe the scripted devices. A test may
    // call this repeatedly, as the table test does for each row.
    TAudioSystem Start(const FakePa::Script& Script)
    {
        FakePa::ReleaseCalls();
        // Polls up to 2000 times at 10 ms, so it gives up after about 20 s. The expectation below
        // then records the failure, but the set-up carries on.
        for (int Wait = 0; Wait < 2000 && AudioLibrary().Busy(); ++Wait)
            std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(AudioLibrary().Busy());
        FakePa::Reset(Script);
        EXPECT_TRUE(InitialiseLibrary().Gave(paNoError));
        // The read goes through the library's own queue of questions with a time bound; if no
        // answer comes, the test gets a default-made system and fails on its later checks.
        return AudioLibrary().Ask([] { return ReadAudioSystem(); }, StreamCallBound).ValueOr({});
    }
};

// One row of the table: the scripted devices, the set-up asked for, and the refusal expected.
// Input and Output are indexes into Devices; when equal, one device serves both sides and the rate
// fault says "device 0" rather than naming an input and an output device.
struct TRefusalCase {
    const char* Name;
    std::vector<FakePa::Device> Devices;
    int Input;
    int Output;
    TStreamChoice Stream;
    // Every Pa_IsFormatSupported answers this instead, when given.
    PaError Always;
    // Compared in order, so a refusal of both rate and channels has to list the rate first. Where
    // no part can be singled out this is "unknown" and Try is empty.
    std::vector<std::string> Parts;
    std::string Try;
    std::string Fault;
};

// Builds the stream part of the options. No Rate means the devices' own: the last table row passes
// none and expects 44100 Hz, the card's default. Layouts is 1 so that a check yields a single
// configuration, which the table test asserts; a test that needs more overwrites it.
TStreamChoice Choice(std::optional<double> Rate, int In, int Out,
                     TSampleFormat Format = TSampleFormat::Float32, TSuggestedLatency Latency = {})
{
    TStreamChoice Stream;
    Stream.SampleRate = Rate;
    Stream.InputChannels = In;
    Stream.OutputChannels = Out;
    Stream.Format = Format;
    Stream.Latency = Latency;
    Stream.Layouts = 1;
    return Stream;
}

// Fault texts are given whole, so a change in wording, in the order of parts or in the suggested
// options shows up here. Rows with paNoError leave the answer to the limits of the scripted
// devices; the last two refuse whatever is asked.
std::vector<TRefusalCase> Cases()
{
    // Int24 is left out of the accepted formats, which makes it the one refused part of the format
    // row.
    FakePa::Device Formats = Card("card", 2, 2);
    Formats.SampleFormats = {paFloat32, paInt32, paInt16};
    FakePa::Device Latency = Card("card", 2, 2);
    // The latency row asks for 0.5 s, over this limit of 0.1 s, with rate, channels and format all
    // acceptable.
    Latency.MostLatency = 0.1;
    // One input, two outputs and 48000 Hz alone. Asking for 44100 Hz with two inputs is wrong in
    // two ways at once, so changing one part is not enough and the advice has to join --rate 48000
    // with --channels 1,2.
    const FakePa::Device Headset = Card("headset", 1, 2, {48000}, 48000);
    return {
        {"a rate the device does not run at",
         {Card("usb", 2, 2, {48000}, 48000)},
         0,
         0,
         Choice(44100, 2, 2),
         paNoError,
         {"rate"},
         "--rate 48000 or --rate device",
         "the library refused 44100 Hz: device 0 (usb) runs at 48000 Hz (its default rate); try "
         "--rate 48000 or --rate device; it said: Invalid sample rate (-9997)"},
        {"a rate the input device does not run at",
         {Card("mic", 1, 0, {48000}, 48000), Card("speaker", 0, 2)},
         0,
         1,
         Choice(44100, 1, 2),
         paNoError,
         {"rate"},
         "--rate 48000 or --rate device",
         "the library refused 44100 Hz: input device 0 (mic) and output device 1 (speaker) run at "
         "48000 Hz (their default rate); try --rate 48000 or --rate device; it said: Invalid "
         "sample rate (-9997)"},
        {"more input channels than the device has",
         {Card("system", 2, 2)},
         0,
         0,
         Choice(44100, 8, 2),
         paNoError,
         {"channels"},
         "--channels 2",
         "the library refused 8 input channels: input device 0 (system) has 2; try --channels 2; "
         "it said: Invalid number of channels (-9998)"},
        {"more output channels than the headset has, at the devices' rate",
         {Headset},
         0,
         0,
         Choice(std::nullopt, 1, 8),
         paNoError,
         {"channels"},
         "--channels 1,2",
         "the library refused 8 output channels: output device 0 (headset) has 2; try --channels "
         "1,2; it said: Invalid number of channels (-9998)"},
        {"a format the device does not take",
         {Formats},
         0,
         0,
         Choice(44100, 2, 2, TSampleFormat::Int24),
         paNoError,
         {"format"},
         "--format float32",
         "the library refused int24: device 0 (card) accepts float32, int32, int16; try --format "
         "float32; it said: Sample format not supported (-9994)"},
        {"a latency the device does not take",
         {Latency},
         0,
         0,
         Choice(44100, 2, 2, TSampleFormat::Float32, {TLatencyKind::Given, 0.5}),
         paNoError,
         {"latency"},
         "--latency low",
         "the library refused a suggested latency of 0.5 s: device 0 (card) takes its default low "
         "latency; try --latency low; it said: Invalid flag (-9995)"},
        {"both the rate and the channels",
         {Headset},
         0,
         0,
         Choice(44100, 2, 2),
         paNoError,
         {"rate", "channels"},
         "--rate 48000 --channels 1,2",
         "the library refused 44100 Hz, 2 input channels: device 0 (headset) runs at 48000 Hz (its "
         "default rate), and input device 0 (headset) has 1; try --rate 48000 --channels 1,2; it "
         "said: Invalid number of channels (-9998)"},
        {"nothing changed helps",
         {Card("busy", 2, 2, {44100, 48000}, 48000)},
         0,
         0,
         Choice(44100, 2, 2, TSampleFormat::Int16),
         paDeviceUnavailable,
         {"unknown"},
         "",
         "the library refused 44100 Hz, int16, 2 input channels and 2 output channels at the "
         "devices' default low latency, and refused it as well with each of these alone and with "
         "one of each kind together: the rate 48000 Hz, float32; it said: Device unavailable "
         "(-9985)"},
        {"every part is the devices' own",
         {Card("busy", 2, 2)},
         0,
         0,
         Choice(std::nullopt, 2, 2),
         paDeviceUnavailable,
         {"unknown"},
         "",
         "the library refused 44100 Hz, float32, 2 input channels and 2 output channels at the "
         "devices' default low latency, and every part of it is the devices' own; it said: Device "
         "unavailable (-9985)"},
    };
}

// Runs the whole check rather than the probe alone, so the refusal is followed through to the
// verdict, the fault code and the lines of the report. The fixture is started afresh for each row,
// and a failed ASSERT ends the loop, leaving later rows unrun.
TEST_F(Refusal, TheFaultSaysWhichPartTheLibraryRefused)
{
    for (const TRefusalCase& Case : Cases()) {
        SCOPED_TRACE(Case.Name);
        FakePa::Script Script = FakePa::OneHostApi("ALSA", Case.Devices);
        // Left unset for paNoError, so that the device's own rates, channels, formats and latency
        // decide.
        if (Case.Always != paNoError)
            Script.Results["Pa_IsFormatSupported"] = std::vector<PaError>(64, Case.Always);
        const TAudioSystem System = Start(Script);
        TCheckOptions Options;
        Options.Devices = {0, Case.Input, Case.Output};
        Options.Stream = Case.Stream;
        Options.Seconds = 0.5;
        const TCheckReport Report = RunCheck(System, Options);

        ASSERT_EQ(Report.Configurations.size(), 1u);
        const TConfigurationReport& Refused = Report.Configurations[0];
        EXPECT_EQ(Refused.Outcome.Result, TRunResult::Unsupported);
        EXPECT_EQ(Refused.Verdict.FaultCodes, std::vector<std::string>{"unsupported"});
        EXPECT_EQ(Refused.Verdict.Faults, std::vector<std::string>{Case.Fault});
        // The optional is dereferenced below, so the test has to stop here when it is empty.
        ASSERT_TRUE(Refused.Refusal.has_value());
        std::vector<std::string> Parts;
        // Turned into names so that a mismatch prints words rather than enum values.
        for (const TRefusedPart Part : Refused.Refusal->Parts)
            Parts.push_back(RefusedPartName(Part));
        EXPECT_EQ(Parts, Case.Parts);
        EXPECT_EQ(RefusalTry(*Refused.Refusal), Case.Try);
        EXPECT_FALSE(Refused.Refusal->CutShort);
        // What the window shows of a refusal stays its own line.
        EXPECT_EQ(Refused.Lines.back(), "requested format is not supported");
        // A refused set-up must leave no stream open behind it.
        EXPECT_EQ(FakePa::OpenStreams(), 0);
    }
}

// The four layouts refused alike ask the library which part once: the
// format check of each, and one question, the rate it then takes.
TEST_F(Refusal, ConfigurationsRefusedAlikeAreProbedOnce)
{
    const TAudioSystem System = Start(
        FakePa::OneHostApi("JACK Audio Connection Kit", {Card("system", 2, 2, {48000}, 48000)}));
    TCheckOptions Options;
    Options.Devices = {0, 0, 0};
    Options.Stream = Choice(44100, 2, 2);
    // Replaces the single layout set by Choice; the check then reports four configurations.
    Options.Stream.Layouts = TStreamChoice::AllLayouts;
    Options.Seconds = 0.5;
    const TCheckReport Report = RunCheck(System, Options);

    ASSERT_EQ(Report.Configurations.size(), 4u);
    for (const TConfigurationReport& Configuration : Report.Configurations) {
        ASSERT_TRUE(Configuration.Refusal.has_value());
        EXPECT_EQ(Configuration.Refusal->Part, TRefusedPart::Rate);
    }
    // Four format checks plus one shared question make 5; probing for each configuration
    // separately would make 8.
    EXPECT_EQ(FakePa::CallCount("Pa_IsFormatSupported"), 4 + 1);
}

// A device slow to answer: the probe asks only while a question's bound
// still fits in its own, and says it was cut short.
TEST_F(Refusal, AProbeOfASlowDeviceIsCutShortWithinItsBound)
{
    FakePa::Script Script = FakePa::OneHostApi("ALSA", {Card("slow", 2, 2, {48000}, 48000)});
    // Slow answers that are all refusals: no change is accepted, so the probe cannot finish early
    // by finding the part and has to run into its time bound.
    Script.FormatCheckTime = 150ms;
    Script.Results["Pa_IsFormatSupported"] = std::vector<PaError>(64, paDeviceUnavailable);
    const TAudioSystem System = Start(Script);
    TRunRequest Request;
    // The request is filled by hand because FindRefusedPart is called directly, which lets the
    // test choose the budget. Eight channels, 44100 Hz and int16 each differ from what could be
    // tried instead, so there are more questions than time.
    Request.Setup = TestConfigurations[0];
    Request.Setup.InputChannels = 8;
    Request.SampleRate = 44100;
    Request.Format = TSampleFormat::Int16;
    Request.InputFormat = paInt16;
    Request.OutputFormat = paInt16;
    // Stands for a run already refused. No format check is made for it here, so the calls counted
    // below are the probe's own.
    TRunOutcome Refused;
    Refused.Result = TRunResult::Unsupported;
    Refused.FormatCode = paDeviceUnavailable;
    Refused.ErrorText = "Device unavailable";

    const auto Began = std::chrono::steady_clock::now();
    // 700 ms for the whole probe and 300 ms reserved for a question. One starting at 0.3 s could
    // end by 0.6 s and is allowed; at 0.45 s it could last until 0.75 s and is not asked.
    TProbeBudget Budget(700ms, 300ms);
    const TRefusal Found = FindRefusedPart(System, Request, Refused, Budget);
    const double Took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();

    EXPECT_TRUE(Found.CutShort);
    EXPECT_EQ(Found.Part, TRefusedPart::Unknown);
    EXPECT_LE(Took, 0.7);
    // Questions start at 0, 0.15 and 0.3 s (later on a loaded machine); at
    // 0.45 s one would end past the bound.
    EXPECT_GE(FakePa::CallCount("Pa_IsFormatSupported"), 2);
    EXPECT_LE(FakePa::CallCount("Pa_IsFormatSupported"), 3);
    // Matched up to "0." because the digits after it depend on how fast the machine ran.
    EXPECT_NE(RefusalFault(Found).find("finding which part it refused was cut short after 0."),
              std::string::npos)
        << RefusalFault(Found);
}

// What a 48 kHz USB headset with a mono microphone accepts, each side on
// its own.
TEST_F(Refusal, EachSideOfADeviceIsProbedOnItsOwn)
{
    FakePa::Device Headset = Card("headset", 1, 2, {48000}, 48000);
    Headset.SampleFormats = {paFloat32, paInt16};
    // The monitor has no inputs, so its input side must come back absent rather than as empty
    // lists.
    const TAudioSystem System = Start(FakePa::OneHostApi("ALSA", {Headset, Card("monitor", 0, 8)}));
    ASSERT_EQ(System.Devices.size(), 2u);

    TProbeBudget Budget(DeviceProbeBound);
    const TDeviceAccepts Accepts = ProbeDevice(System.Devices[0], Budget);
    // Both sides are dereferenced below, so both have to be present.
    ASSERT_TRUE(Accepts.Input && Accepts.Output);
    EXPECT_FALSE(Accepts.CutShort);
    // The lists are optionals; comparing one with a vector fails cleanly when the list is absent,
    // so no separate check is needed.
    EXPECT_EQ(Accepts.Input->Rates, std::vector<double>{48000});
    EXPECT_EQ(Accepts.Input->Channels, std::vector<int>{1});
    EXPECT_EQ(Accepts.Input->Formats,
              (std::vector<TSampleFormat>{TSampleFormat::Float32, TSampleFormat::Int16}));
    EXPECT_EQ(Accepts.Output->Rates, std::vector<double>{48000});
    // One and two channels pass here while the input takes just one, which shows that the mono
    // microphone does not limit the output's answer.
    EXPECT_EQ(Accepts.Output->Channels, (std::vector<int>{1, 2}));

    // A second budget, so time spent on the headset does not count against the monitor.
    TProbeBudget Other(DeviceProbeBound);
    const TDeviceAccepts Monitor = ProbeDevice(System.Devices[1], Other);
    EXPECT_FALSE(Monitor.Input.has_value());
    ASSERT_TRUE(Monitor.Output.has_value());
    EXPECT_EQ(Monitor.Output->Rates, (std::vector<double>{44100, 48000}));
    EXPECT_EQ(Monitor.Output->Channels, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Card sets no format list, and such a device is expected to accept all four of these.
    EXPECT_EQ(Monitor.Output->Formats,
              (std::vector<TSampleFormat>{SampleFormats[0], SampleFormats[1], SampleFormats[2],
                                          SampleFormats[3]}));
}

TEST_F(Refusal, ADeviceProbeCutShortKeepsOnlyWhatItFinished)
{
    FakePa::Script Script = FakePa::OneHostApi("ALSA", {Card("slow", 2, 2)});
    Script.FormatCheckTime = 100ms;
    const TAudioSystem System = Start(Script);
    // At 100 ms an answer, the six questions on channels and formats end at 0.6 s. Another needs
    // 200 ms in reserve, which would reach 0.8 s, past the bound of 0.75 s.
    TProbeBudget Budget(750ms, 200ms);
    const TDeviceAccepts Accepts = ProbeDevice(System.Devices.at(0), Budget);
    EXPECT_TRUE(Accepts.CutShort);
    EXPECT_LE(Accepts.Seconds, 0.75);
    ASSERT_TRUE(Accepts.Input.has_value());
    // Two channel counts and four formats take 0.6 s: the rates are cut.
    EXPECT_EQ(Accepts.Input->Channels, (std::vector<int>{1, 2}));
    // An absent list means the question was not finished, which a reader must not take for a
    // device that accepts no rates.
    EXPECT_FALSE(Accepts.Input->Rates.has_value());
    EXPECT_FALSE(Accepts.Output->Channels.has_value());
}

} // namespace
