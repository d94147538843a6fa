// SPDX-License-Identifier: MIT

// Start-up and the device pickers against a scripted audio library: the
// log line by line, the lists, the recorded device indices, the message
// boxes and the library calls, for every way the library can answer.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <stdexcept>

#include "fakepa/FakePortAudio.h"
#include "support/GuiTest.h"
#include "Tandemomain/Tandemomain.h"
#include "Tandemomain/Widgets.h"
#include "support/WindowFixture.h"

namespace {

using FakePa::Device;

const QString Version = "PortAudio V19.7.0-stand-in";
constexpr int VersionNumber = 1246976;

// Two host APIs; the second is the library's default. Device indices are
// library-wide: 0 and 1 belong to host API 0, 2 to 4 to host API 1.
FakePa::Script TwoHostApis()
{
    // A device's place in Devices is its library-wide index; its fields are name, host API, input
    // channels and output channels. "monitor" has no inputs and "mic" no outputs, so the input and
    // output lists of host API 1 differ. Inserting a device anywhere but at the end shifts the
    // indices the tests expect.
    FakePa::Script S;
    S.HostApis = {{"ALSA", std::nullopt}, {"JACK Audio Connection Kit", std::nullopt}};
    S.Devices = {{"hw:0", 0, 2, 2},
                 {"default", 0, 32, 32},
                 {"system", 1, 2, 2},
                 {"monitor", 1, 0, 2},
                 {"mic", 1, 1, 0}};
    // The default is not the first entry, so a window that merely took host API 0 would fail the
    // tests.
    S.DefaultHostApi = 1;
    return S;
}

class Discovery : public WindowFixture {
protected:
    void TearDown() override
    {
        // The base tear-down runs while the test's script is still in force. The reset comes after
        // it, so that neither the script nor the call record reaches the next test.
        WindowFixture::TearDown();
        FakePa::Reset();
    }
    void Start(FakePa::Script S)
    {
        // The script has to be in place before the window is made, because start-up already
        // queries the library.
        FakePa::Reset(std::move(S));
        MakeWindow();
    }
};

// Follows the default script through start-up: host API 1 owns devices 2, 3 and 4, of which 2 and
// 4 have inputs and 2 and 3 have outputs. The first entry of each list is selected, so device 2 is
// recorded on both sides.
TEST_F(Discovery, StartUpListsEveryHostApiAndSelectsTheDefaultOne)
{
    Start(TwoHostApis());
    EXPECT_EQ(Items(Form->ComboBox1), (QStringList{"ALSA", "JACK Audio Connection Kit"}));
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), 1);
    EXPECT_EQ(Items(Form->ComboBox2), (QStringList{"2 = system", "4 = mic"}));
    EXPECT_EQ(Items(Form->ComboBox3), (QStringList{"2 = system", "3 = monitor"}));
    EXPECT_EQ(Form->ComboBox2->ItemIndex(), 0);
    EXPECT_EQ(Form->ComboBox3->ItemIndex(), 0);
    EXPECT_EQ(Form->InputDevice, 2);
    EXPECT_EQ(Form->OutputDevice, 2);
    EXPECT_EQ(Form->Memo1->Lines(), SettingsBlock(Version, VersionNumber, 1, 2, 2));
    EXPECT_EQ(Form->StaticText1->text(), "0:00:00");
    EXPECT_FALSE(StreamClock.Read().has_value());

    // Initialised twice, terminated once: the library stays up.
    EXPECT_EQ(FakePa::InitDepth(), 1);
    // The whole call sequence is compared, so one extra, missing or reordered call fails the test.
    // The refill asks for an index and then a record three times, once for each device of host API
    // 1.
    const std::vector<std::string> Expected = {
        // the first settings block, before the library is up
        "Pa_GetVersionText", "Pa_GetVersion", "Pa_Initialize", "Pa_Initialize",
        "Pa_GetHostApiCount", "Pa_GetHostApiInfo", "Pa_GetHostApiInfo", "Pa_GetDefaultHostApi",
        // the refill
        "Pa_GetHostApiInfo", "Pa_HostApiDeviceIndexToDeviceIndex", "Pa_GetDeviceInfo",
        "Pa_HostApiDeviceIndexToDeviceIndex", "Pa_GetDeviceInfo",
        "Pa_HostApiDeviceIndexToDeviceIndex", "Pa_GetDeviceInfo",
        // four settings blocks: two from the refill, two at the end
        "Pa_GetVersionText", "Pa_GetVersion", "Pa_GetVersionText", "Pa_GetVersion",
        "Pa_GetVersionText", "Pa_GetVersion", "Pa_GetVersionText", "Pa_GetVersion", "Pa_Terminate"};
    EXPECT_EQ(FakePa::Calls(), Expected);
}

// Every way start-up can fail or find nothing: the log, the host API list
// and the recorded devices the window is left with.
struct StartUpRow {
    const char* Name;
    // Edits a fresh copy of TwoHostApis() before the window exists, so the rows do not affect each
    // other.
    std::function<void(FakePa::Script&)> Arrange;
    QStringList Log;
    QStringList HostApis;
    int InputDevice;
    int OutputDevice;
    // Pa_Terminate calls over the whole of start-up; a termination that returns an error counts
    // too.
    int Terminations;
};

// gtest finds this overload through the type's namespace and prints the row's name in failure
// messages, instead of the bytes of the struct.
void PrintTo(const StartUpRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

// Results lists a function's answers call by call: {0, paInsufficientMemory} lets the first
// Pa_Initialize succeed and fails the second. In the expected blocks, -1 stands where no host API
// could be selected, while 1 with devices 0 and 0 means host API 1 was selected but offered no
// device. With device 2's record missing, the first input left is 4 and the first output 3.
std::vector<StartUpRow> StartUpRows()
{
    // Names stay listed even when the default host API cannot be used; only a failed second
    // initialisation or a missing or negative count leaves the list empty.
    const QStringList Both = {"ALSA", "JACK Audio Connection Kit"};
    return {
        {"first initialisation fails: not looked at",
         [](FakePa::Script& S) { S.Results["Pa_Initialize"] = {paUnanticipatedHostError}; },
         SettingsBlock(Version, VersionNumber, 1, 2, 2), Both, 2, 2, 1},
        {"second initialisation fails",
         [](FakePa::Script& S) { S.Results["Pa_Initialize"] = {0, paInsufficientMemory}; },
         SettingsBlock(Version, VersionNumber, -1, 0, 0) +
             QStringList{"init PortAudio DLL: \tInsufficient memory"},
         {},
         0,
         0,
         0},
        {"no host API",
         [](FakePa::Script& S) { S.HostApiCount = 0; },
         SettingsBlock(Version, VersionNumber, -1, 0, 0),
         {},
         0,
         0,
         1},
        {"a negative host API count",
         [](FakePa::Script& S) { S.HostApiCount = paInternalError; },
         SettingsBlock(Version, VersionNumber, -1, 0, 0),
         {},
         0,
         0,
         1},
        {"default host API is an error code",
         [](FakePa::Script& S) { S.DefaultHostApi = paInvalidHostApi; },
         SettingsBlock(Version, VersionNumber, -1, 0, 0), Both, 0, 0, 1},
        {"default host API beyond the list", [](FakePa::Script& S) { S.DefaultHostApi = 2; },
         SettingsBlock(Version, VersionNumber, -1, 0, 0), Both, 0, 0, 1},
        {"default host API has no record",
         [](FakePa::Script& S) { S.MissingHostApiInfo = {1}; },
         SettingsBlock(Version, VersionNumber, 1, 0, 0),
         {"ALSA", ""},
         0,
         0,
         1},
        {"default host API reports no devices",
         [](FakePa::Script& S) { S.HostApis[1].DeviceCount = 0; },
         SettingsBlock(Version, VersionNumber, 1, 0, 0), Both, 0, 0, 1},
        {"default host API reports a negative device count",
         [](FakePa::Script& S) { S.HostApis[1].DeviceCount = -5; },
         SettingsBlock(Version, VersionNumber, 1, 0, 0), Both, 0, 0, 1},
        {"a device without a record is skipped",
         [](FakePa::Script& S) { S.MissingDeviceInfo = {2}; },
         SettingsBlock(Version, VersionNumber, 1, 4, 3), Both, 4, 3, 1},
        {"termination fails",
         [](FakePa::Script& S) { S.Results["Pa_Terminate"] = {paInternalError}; },
         SettingsBlock(Version, VersionNumber, 1, 2, 2) +
             QStringList{"terminate PortAudio DLL: \tInternal PortAudio error"},
         Both, 2, 2, 1},
    };
}

class AStartUp : public Discovery, public testing::WithParamInterface<StartUpRow> {};

// Runs one row through a complete start-up and checks that log, lists and recorded devices agree
// with each other, whatever the library answered.
TEST_P(AStartUp, LeavesADefinedWindow)
{
    const StartUpRow& R = GetParam();
    FakePa::Script S = TwoHostApis();
    R.Arrange(S);
    Start(S);
    EXPECT_EQ(Form->Memo1->Lines(), R.Log);
    EXPECT_EQ(Items(Form->ComboBox1), R.HostApis);
    EXPECT_EQ(Form->InputDevice, R.InputDevice);
    EXPECT_EQ(Form->OutputDevice, R.OutputDevice);
    EXPECT_EQ(FakePa::CallCount("Pa_Terminate"), R.Terminations);
    // A recorded 0 can only mean that no device was found here: device 0 belongs to host API 0,
    // which no row makes the default. The list must then be empty, with nothing selected.
    if (R.InputDevice == 0) {
        EXPECT_EQ(Form->ComboBox2->count(), 0);
        EXPECT_EQ(Form->ComboBox2->ItemIndex(), -1);
    }
    if (R.OutputDevice == 0) {
        EXPECT_EQ(Form->ComboBox3->count(), 0);
        EXPECT_EQ(Form->ComboBox3->ItemIndex(), -1);
    }
}

// The row names contain spaces and colons, which gtest does not accept in parameter names, so
// RowName supplies the names.
INSTANTIATE_TEST_SUITE_P(Discovery, AStartUp, testing::ValuesIn(StartUpRows()),
                         RowName<StartUpRow>);

TEST_F(Discovery, NamesAreShownAsUtf8AndDeviceIndicesReadBackWhole)
{
    FakePa::Script S;
    // Host API names go in unconverted (UTF-8 here); a device name that is
    // not UTF-8 is read as Windows-1252.
    S.HostApis = {{"Caf\xC3\xA9 API", std::nullopt}};
    // The fillers push the last device to index 123, so an index of three digits is read back.
    // They name host API 1, which this script does not have, and so stay out of the lists.
    for (int I = 0; I < 124; ++I)
        S.Devices.push_back({"filler", 1, 0, 0});
    // Byte E4 becomes C3 A4 and byte 80 becomes E2 82 AC, the UTF-8 forms of the Windows-1252
    // characters. The device is first in its list but is recorded as 7, not 0.
    S.Devices[7] = {"Ger\xE4t \x80", 0, 2, 0};
    S.Devices[123] = {"Interface \xC3\xA9", 0, 0, 8};
    Start(S);
    EXPECT_EQ(Items(Form->ComboBox1), QStringList{QString::fromUtf8("Caf\xC3\xA9 API")});
    EXPECT_EQ(Items(Form->ComboBox2),
              QStringList{QString::fromUtf8("7 = Ger\xC3\xA4t \xE2\x82\xAC")});
    EXPECT_EQ(Items(Form->ComboBox3), QStringList{QString::fromUtf8("123 = Interface \xC3\xA9")});
    EXPECT_EQ(Form->InputDevice, 7);
    EXPECT_EQ(Form->OutputDevice, 123);
}

TEST_F(Discovery, PickingAHostApiRefillsTheListsAndLeavesOneSettingsBlock)
{
    Start(TwoHostApis());
    // Start-up has already written settings blocks, so the later check counts only the calls added
    // by the pick.
    const int BlocksBefore = FakePa::CallCount("Pa_GetVersionText");
    Pick(Form->ComboBox1, 0);
    EXPECT_EQ(Items(Form->ComboBox2), (QStringList{"0 = hw:0", "1 = default"}));
    EXPECT_EQ(Items(Form->ComboBox3), (QStringList{"0 = hw:0", "1 = default"}));
    EXPECT_EQ(Form->InputDevice, 0);
    EXPECT_EQ(Form->OutputDevice, 0);
    // Three blocks are written during the pick but one remains, since each block replaces the text
    // before it.
    EXPECT_EQ(Form->Memo1->Lines(), SettingsBlock(Version, VersionNumber, 0, 0, 0));
    // The handler's own block, then one per device handler: each runs once.
    EXPECT_EQ(FakePa::CallCount("Pa_GetVersionText") - BlocksBefore, 3);
    // The change initialises and terminates the library once each, which leaves the depth at the 1
    // that start-up left behind.
    EXPECT_EQ(FakePa::InitDepth(), 1);

    // Back again: the first entries are selected anew.
    Pick(Form->ComboBox2, 1);
    EXPECT_EQ(Form->InputDevice, 1);
    // Input entry 1 was selected just before. Had the position survived the refill, device 4 would
    // be recorded here instead of device 2.
    Pick(Form->ComboBox1, 1);
    EXPECT_EQ(Form->InputDevice, 2);
    EXPECT_EQ(Form->OutputDevice, 2);
    EXPECT_EQ(Form->Memo1->Lines(), SettingsBlock(Version, VersionNumber, 1, 2, 2));
}

TEST_F(Discovery, AHostApiWithOutputsOnlyLeavesTheInputDeviceAsItWas)
{
    FakePa::Script S = TwoHostApis();
    // The new host API and its devices go at the end, so indices 0 to 4 keep their meaning and the
    // new devices become 5 and 6.
    S.HostApis.push_back({"Outputs only", std::nullopt});
    S.Devices.push_back({"out-a", 2, 0, 2});
    S.Devices.push_back({"out-b", 2, 0, 6});
    Start(S);
    Pick(Form->ComboBox1, 2);
    EXPECT_EQ(Form->ComboBox2->count(), 0);
    EXPECT_EQ(Form->ComboBox2->ItemIndex(), -1);
    EXPECT_EQ(Items(Form->ComboBox3), (QStringList{"5 = out-a", "6 = out-b"}));
    // An empty list has no entry to select, so no new input index is recorded, while the output
    // side moves on to device 5.
    EXPECT_EQ(Form->InputDevice, 2) << "kept from the host API before";
    EXPECT_EQ(Form->OutputDevice, 5);
    EXPECT_EQ(Form->Memo1->Lines(), SettingsBlock(Version, VersionNumber, 2, 2, 5));
}

// A host API change that fails or finds nothing: the message shown, the log,
// and which device list the window keeps.
struct ChangeRow {
    const char* Name;
    // Applied before start-up, so a row must leave start-up itself undisturbed and only take
    // effect when host API 0 is picked.
    std::function<void(FakePa::Script&)> Arrange;
    QStringList Messages;
    QStringList Log;
    int Terminations; // during the change
    // The input list after the change, which shows whether the refill took place.
    QStringList Inputs;
};

void PrintTo(const ChangeRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

// Start-up uses up two Pa_Initialize results and one Pa_Terminate result, so the leading zeros in
// the scripts cover those calls and the error falls on the host API change. If start-up called
// either function more or less often, these lists would have to change too.
std::vector<ChangeRow> ChangeRows()
{
    const QStringList Kept = {"2 = system", "4 = mic"};
    const QStringList Refilled = {"0 = hw:0", "1 = default"};
    // The first two rows stop before the refill, so the old lists and devices 2 and 2 remain,
    // although the block already shows host API 0. A failing termination comes after the refill,
    // so the new list and devices 0 and 0 stand.
    return {
        {"the picked host API has no devices",
         [](FakePa::Script& S) { S.HostApis[0].DeviceCount = 0; },
         {"Sorry,  ALSA  exists - but has no devices"},
         SettingsBlock(Version, VersionNumber, 0, 2, 2),
         1,
         Kept},
        {"initialisation fails",
         [](FakePa::Script& S) { S.Results["Pa_Initialize"] = {0, 0, paDeviceUnavailable}; },
         {},
         SettingsBlock(Version, VersionNumber, 0, 2, 2),
         0,
         Kept},
        {"termination fails",
         [](FakePa::Script& S) { S.Results["Pa_Terminate"] = {0, paInternalError}; },
         {"Error while Pa_Terminate()"},
         SettingsBlock(Version, VersionNumber, 0, 0, 0),
         1,
         Refilled},
    };
}

class AHostApiChange : public Discovery, public testing::WithParamInterface<ChangeRow> {};

// Starts up normally, then picks host API 0 and compares the message boxes, log and lists with the
// row.
TEST_P(AHostApiChange, ThatFailsTellsTheUserAndKeepsAUsableWindow)
{
    const ChangeRow& R = GetParam();
    FakePa::Script S = TwoHostApis();
    R.Arrange(S);
    Start(S);
    // Start-up terminates the library once itself; that call is subtracted below.
    const int Terminations = FakePa::CallCount("Pa_Terminate");
    // The answerer has to exist before the pick, because the boxes it records open while the pick
    // is being handled.
    Answerer = std::make_unique<BoxAnswerer>();
    Pick(Form->ComboBox1, 0);
    EXPECT_EQ(Answerer->Texts(), R.Messages);
    for (const SeenBox& Box : Answerer->Boxes) {
        EXPECT_EQ(Box.Icon, QMessageBox::Information);
        EXPECT_EQ(Box.Title, "discovery_tests");
    }
    EXPECT_EQ(Form->Memo1->Lines(), R.Log);
    EXPECT_EQ(FakePa::CallCount("Pa_Terminate") - Terminations, R.Terminations);
    // The picked host API stays selected even when the change failed; the window does not jump
    // back to the old one.
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(Items(Form->ComboBox2), R.Inputs);
}

INSTANTIATE_TEST_SUITE_P(Discovery, AHostApiChange, testing::ValuesIn(ChangeRows()),
                         RowName<ChangeRow>);

// Picks by list position but expects library indices: input entry 1 is "4 = mic" and output entry
// 1 is "3 = monitor". The appended line must vanish, since a settings block replaces the whole
// memo.
TEST_F(Discovery, PickingADeviceRecordsItsIndexAndRewritesTheBlock)
{
    Start(TwoHostApis());
    Form->Memo1->Append("typed by the user");
    Pick(Form->ComboBox2, 1);
    EXPECT_EQ(Form->InputDevice, 4);
    EXPECT_EQ(Form->Memo1->Lines(), SettingsBlock(Version, VersionNumber, 1, 4, 2));
    Pick(Form->ComboBox3, 1);
    EXPECT_EQ(Form->OutputDevice, 3);
    EXPECT_EQ(Form->Memo1->Lines(), SettingsBlock(Version, VersionNumber, 1, 4, 3));
}

TEST_F(Discovery, SettingSelectionsFromCodeRunsNoHandler)
{
    Start(TwoHostApis());
    // Writing a settings block calls the library, so an unchanged call count shows that no handler
    // wrote one.
    const auto Calls = FakePa::Calls().size();
    Form->ComboBox1->SetItemIndex(0);
    Form->ComboBox2->SetItemIndex(1);
    Form->ComboBox3->SetItemIndex(1);
    Form->ComboBox4->SetItemIndex(0);
    // Gives handlers that were queued rather than run at once the chance to show up in the count.
    QApplication::processEvents();
    EXPECT_EQ(FakePa::Calls().size(), Calls);
    EXPECT_EQ(Form->InputDevice, 2);
    EXPECT_EQ(Form->OutputDevice, 2);
}

// The stand-in itself: a result scripted for a function that returns no
// error code, or for a misspelt name, would never come back, and the test
// that scripted it would pass without testing anything.
TEST(StandInLibrary, RefusesResultsForNamesThatReturnNoErrorCode)
{
    // The first name is misspelt on purpose; the other two are real functions whose return value
    // is not an error code.
    for (const char* Name : {"Pa_OpenStrem", "Pa_GetVersion", "Pa_GetDeviceInfo"}) {
        FakePa::Script S;
        S.Results[Name] = {paInternalError};
        EXPECT_THROW(FakePa::Reset(S), std::invalid_argument) << Name;
    }
    FakePa::Script S;
    S.Results["Pa_OpenStream"] = {paInternalError};
    EXPECT_NO_THROW(FakePa::Reset(S));
    FakePa::Reset();
}

// The stand-in's format check answers from its parameters as the library
// does, so a test of the window cannot pass on a format no device runs.
struct FormatRow {
    const char* Name;
    PaDeviceIndex InputDevice;
    int InputChannels;
    PaDeviceIndex OutputDevice;
    int OutputChannels;
    double SampleRate;
    // The answer expected from Pa_IsFormatSupported, either paFormatIsSupported or the error for
    // the one condition the row breaks.
    PaError Expected;
};

void PrintTo(const FormatRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

class StandInFormatCheck : public testing::TestWithParam<FormatRow> {
protected:
    void SetUp() override
    {
        FakePa::Script S = TwoHostApis();
        // Only "mic" gets a rate list, so a rate can be refused by one device while the others
        // accept it.
        S.Devices[4].SampleRates = {48000.0};
        FakePa::Reset(S);
        // PortAudio requires initialisation before other calls; without it the rows would test
        // that error instead of the format check.
        ASSERT_EQ(Pa_Initialize(), paNoError);
    }
    void TearDown() override { FakePa::Reset(); }
};

TEST_P(StandInFormatCheck, AnswersFromItsParameters)
{
    const FormatRow& R = GetParam();
    // Both sides share one sample format, so the rows differ only in device, channel count and
    // rate.
    const auto Side = [](PaDeviceIndex Device, int Channels) {
        PaStreamParameters P{};
        P.device = Device;
        P.channelCount = Channels;
        P.sampleFormat = paFloat32 | paNonInterleaved;
        return P;
    };
    const PaStreamParameters In = Side(R.InputDevice, R.InputChannels);
    const PaStreamParameters Out = Side(R.OutputDevice, R.OutputChannels);
    EXPECT_EQ(Pa_IsFormatSupported(&In, &Out, R.SampleRate), R.Expected);
}

// Each failing row breaks a single rule, so the expected error does not depend on the order of the
// checks. Two inputs on device 4 are asked for at 48000, the rate it accepts, which leaves only
// its single input channel to object to. Device 5 is one past the last index, 4.
INSTANTIATE_TEST_SUITE_P(
    StandInLibrary, StandInFormatCheck,
    testing::Values(
        FormatRow{"what the devices run", 2, 2, 3, 2, 44100.0, paFormatIsSupported},
        FormatRow{"more inputs than the device has", 4, 2, 2, 2, 48000.0, paInvalidChannelCount},
        FormatRow{"more outputs than the device has", 2, 2, 3, 3, 44100.0, paInvalidChannelCount},
        FormatRow{"an input device without inputs", 3, 1, 2, 2, 44100.0, paInvalidChannelCount},
        FormatRow{"no channels", 2, 0, 2, 2, 44100.0, paInvalidChannelCount},
        FormatRow{"devices of two host APIs", 1, 2, 2, 2, 44100.0, paBadIODeviceCombination},
        FormatRow{"a rate the device refuses", 4, 1, 2, 2, 44100.0, paInvalidSampleRate},
        FormatRow{"a rate no device runs", 2, 2, 2, 2, 500.0, paInvalidSampleRate},
        FormatRow{"a device that does not exist", 2, 2, 5, 2, 44100.0, paInvalidDevice}),
    RowName<FormatRow>);

// Scripted answers are used up in order. The first call is refused although its parameters are
// fine, the second is scripted to succeed but asks device 2 for three outputs when it has two, and
// the third finds the list empty and is judged by its parameters alone.
TEST(StandInLibrary, ScriptedFormatResultsComeFirst)
{
    FakePa::Script S = TwoHostApis();
    S.Results["Pa_IsFormatSupported"] = {paSampleFormatNotSupported, paFormatIsSupported};
    FakePa::Reset(S);
    ASSERT_EQ(Pa_Initialize(), paNoError);
    PaStreamParameters In{};
    In.device = 2;
    In.channelCount = 2;
    In.sampleFormat = paFloat32;
    PaStreamParameters Out = In;
    Out.channelCount = 3;
    EXPECT_EQ(Pa_IsFormatSupported(&In, &In, 44100.0), paSampleFormatNotSupported);
    EXPECT_EQ(Pa_IsFormatSupported(&In, &Out, 44100.0), paInvalidChannelCount)
        << "a call scripted to succeed still checks the parameters";
    EXPECT_EQ(Pa_IsFormatSupported(&In, &In, 44100.0), paFormatIsSupported);
    // This test has no fixture to tidy up after it, so it clears the script itself.
    FakePa::Reset();
}

} // namespace
