// SPDX-License-Identifier: MIT

// The real window on the real PortAudio library, with and without a JACK
// server of the test's own: the host APIs it lists and selects, the server's
// device in both lists, and the settings block with the library's own
// version text.

#include <gtest/gtest.h>

#include <signal.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "support/GuiTest.h"
#include "jack/JackServer.h"
#include "Tandemomain/Tandemomain.h"
#include "Tandemomain/Widgets.h"
#include "support/WindowFixture.h"

namespace fs = std::filesystem;

namespace {

const QString JackName = "JACK Audio Connection Kit";

testing::Environment* const Leftovers = testing::AddGlobalTestEnvironment(new TJackLeftovers);

// What the library itself reports, asked by the test on its own account.
struct TLibraryView {
    QStringList HostApis;
    PaHostApiIndex Default = -1;
    PaHostApiIndex Jack = -1;
    std::vector<int> DeviceCounts;
};

TLibraryView AskLibrary()
{
    TLibraryView View;
    if (Pa_Initialize() != paNoError)
        return View;
    for (PaHostApiIndex Index = 0; Index < Pa_GetHostApiCount(); ++Index) {
        const PaHostApiInfo* Info = Pa_GetHostApiInfo(Index);
        View.HostApis << QString::fromUtf8(Info->name);
        View.DeviceCounts.push_back(Info->deviceCount);
    }
    View.Default = Pa_GetDefaultHostApi();
    View.Jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    Pa_Terminate();
    return View;
}

class RealLibrary : public WindowFixture {
protected:
    void TearDown() override
    {
        WindowFixture::TearDown();
        // The window leaves the library initialised for the rest of the run;
        // the next test's window must find the host APIs afresh.
        while (Pa_Terminate() == paNoError) {
        }
    }
    QStringList ExpectedSettings()
    {
        return SettingsBlock(QString::fromUtf8(Pa_GetVersionText()), Pa_GetVersion(),
                             Form->ComboBox1->ItemIndex(), Form->InputDevice, Form->OutputDevice);
    }

    // Starts the private server, points the library at it, and opens the
    // window, which finds it at start-up.
    void OpenWindowOnServer()
    {
        Server = std::make_unique<TJackServer>(Scratch);
        ASSERT_TRUE(Server->Start()) << Server->Failure();
        Environment = std::make_unique<TJackEnvironment>(Server->Name());
        OpenWindow();
    }

    // TearDown closes the window and terminates the library before the
    // server stops with the fixture. (Debian's PortAudio 19.6 aborts on an
    // assertion when it is terminated after its server has gone.)
    TScratchDir Scratch;
    std::unique_ptr<TJackServer> Server;
    std::unique_ptr<TJackEnvironment> Environment;
};

TEST_F(RealLibrary, WithAServerTheJackHostApiAndItsSystemDeviceAreListed)
{
    ASSERT_NO_FATAL_FAILURE(OpenWindowOnServer());
    const TLibraryView Library = AskLibrary();

    ASSERT_GE(Library.Jack, 0) << "the library found no JACK server";
    EXPECT_EQ(Items(Form->ComboBox1), Library.HostApis);
    EXPECT_EQ(Form->ComboBox1->ItemText(Library.Jack), JackName);
    std::cout << "[ note ] the library's default host API with a JACK server running: "
              << Library.HostApis.value(Library.Default).toStdString() << " (index "
              << Library.Default << ")\n";
    if (Library.Default == Library.Jack) {
        EXPECT_EQ(Form->ComboBox1->ItemIndex(), Library.Jack) << "the window selects the default";
    } else {
        // Another host API with devices comes first: pick JACK as a user would.
        EXPECT_EQ(Form->ComboBox1->ItemIndex(), Library.Default);
        Pick(Form->ComboBox1, Library.Jack);
    }

    // The server's one device, "system", with both capture and playback.
    ASSERT_EQ(Library.DeviceCounts[std::size_t(Library.Jack)], 1);
    ASSERT_EQ(Pa_Initialize(), paNoError);
    const PaDeviceIndex System = Pa_HostApiDeviceIndexToDeviceIndex(Library.Jack, 0);
    Pa_Terminate();
    const QString Entry = QString::number(System) + " = system";
    EXPECT_EQ(Items(Form->ComboBox2), QStringList{Entry});
    EXPECT_EQ(Items(Form->ComboBox3), QStringList{Entry});
    EXPECT_EQ(Form->ComboBox2->ItemIndex(), 0);
    EXPECT_EQ(Form->ComboBox3->ItemIndex(), 0);
    EXPECT_EQ(Form->InputDevice, System);
    EXPECT_EQ(Form->OutputDevice, System);

    EXPECT_EQ(Form->Memo1->Lines(), SettingsBlock(QString::fromUtf8(Pa_GetVersionText()),
                                                  Pa_GetVersion(), Library.Jack, System, System));
    EXPECT_TRUE(Answerer->Boxes.empty()) << Answerer->Texts().join('\n').toStdString();
}

TEST_F(RealLibrary, WithoutAServerTheWindowOpensWithASettingsBlockAndNoJackEntry)
{
    Environment = std::make_unique<TJackEnvironment>(UnusedServerName());
    OpenWindow();
    const TLibraryView Library = AskLibrary();

    EXPECT_EQ(Items(Form->ComboBox1), Library.HostApis);
    EXPECT_FALSE(Items(Form->ComboBox1).contains(JackName));
    EXPECT_LT(Library.Jack, 0);
    const QStringList Lines = Form->Memo1->Lines();
    ASSERT_EQ(Lines.size(), 8) << Lines.join('\n').toStdString();
    EXPECT_TRUE(Lines[0].startsWith("PA version text:\t"));
    EXPECT_EQ(Lines, ExpectedSettings());
    EXPECT_TRUE(Answerer->Boxes.empty());
}

// Every host API the library lists (ALSA and OSS on a machine without a
// sound card, each with no device) can be picked without a crash: one with
// no devices says so in a box, one with devices fills the lists.
TEST_F(RealLibrary, WithoutAServerEveryHostApiCanBePicked)
{
    Environment = std::make_unique<TJackEnvironment>(UnusedServerName());
    OpenWindow();
    const TLibraryView Library = AskLibrary();
    ASSERT_TRUE(Library.HostApis.contains("ALSA")) << Library.HostApis.join(',').toStdString();

    // Pick the entries from the last to the first, so that every pick is a
    // change of selection.
    for (int Index = int(Library.HostApis.size()) - 1; Index >= 0; --Index) {
        SCOPED_TRACE(Library.HostApis[Index].toStdString());
        const std::size_t BoxesBefore = Answerer->Boxes.size();
        if (Index == Form->ComboBox1->ItemIndex())
            continue;
        Pick(Form->ComboBox1, Index);
        if (Library.DeviceCounts[std::size_t(Index)] < 1) {
            ASSERT_EQ(Answerer->Boxes.size(), BoxesBefore + 1);
            EXPECT_EQ(Answerer->Boxes.back().Text,
                      "Sorry,  " + Library.HostApis[Index] + "  exists - but has no devices");
        } else {
            EXPECT_EQ(Answerer->Boxes.size(), BoxesBefore);
            EXPECT_GT(Form->ComboBox2->count() + Form->ComboBox3->count(), 0);
        }
        EXPECT_EQ(Form->Memo1->Lines(), ExpectedSettings());
    }
}

// The server stands still for two seconds under a running stream while
// "go on ?" is up, then goes on: the stream runs again and the Test ends,
// but the log says that audio was lost in that configuration rather than
// that the Test completed cleanly (the dummy server's capture ports carry
// silence in every other configuration).
TEST_F(RealLibrary, AServerThatStandsStillUnderGoOnLosesAudioInThatConfiguration)
{
    ASSERT_NO_FATAL_FAILURE(OpenWindowOnServer());
    const TLibraryView Library = AskLibrary();
    ASSERT_GE(Library.Jack, 0) << "the library found no JACK server";
    ASSERT_EQ(Pa_Initialize(), paNoError);
    const PaDeviceIndex System = Pa_HostApiDeviceIndexToDeviceIndex(Library.Jack, 0);
    Pa_Terminate();
    ASSERT_NO_FATAL_FAILURE(ChooseDuplex(JackName, Library.Jack, System, "system"));

    const pid_t Group = Server->ProcessId();
    bool Stood = false;
    Answerer->MaxWaitMs = 15000;
    AnswerGoOnOnceTheClockMoved([&] {
        if (Stood)
            return;
        Stood = true;
        kill(-Group, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        kill(-Group, SIGCONT);
    });
    PressTest();

    const QString GoOn = "go on ?";
    EXPECT_TRUE(Stood);
    EXPECT_EQ(Answerer->Texts(), (QStringList{ConnectPrompt, GoOn, GoOn, GoOn, GoOn}));
    // The warning names configuration 0, whatever the machine's load did
    // to the others' xrun flags.
    const QStringList Log = Form->Memo1->Lines();
    EXPECT_EQ(Masked(WithoutWarning(Log)),
              SettingsBlock(QString::fromUtf8(Pa_GetVersionText()), Pa_GetVersion(), Library.Jack,
                            System, System) +
                  TestHeader(System, System) + AllConfigurations() + CompletionLines)
        << Log.join('\n').toStdString();
    ASSERT_GE(Log.size(), 2);
    const QString Warning = Log[Log.size() - 2];
    EXPECT_TRUE(Warning.startsWith("** Configuration 0 failed: ")) << Warning.toStdString();
    EXPECT_FALSE(Form->Timer1->Enabled());
}

// The server fixture itself: whether stopped or killed, the server leaves
// no process and none of its files behind, and comes back under its name.
TEST(PrivateServer, LeavesNoProcessAndNoFilesOfItsOwn)
{
    TScratchDir Scratch;
    TJackServer Server(Scratch);
    const auto FilesOfServer = [&] {
        std::vector<std::string> Found;
        for (const std::string& Entry : JackEntries())
            if (Entry.find(Server.Name()) != std::string::npos)
                Found.push_back(Entry);
        return Found;
    };
    for (const bool Killed : {false, true}) {
        SCOPED_TRACE(Killed ? "killed" : "stopped");
        ASSERT_TRUE(Server.Start()) << Server.Failure();
        const pid_t Pid = Server.ProcessId();
        EXPECT_TRUE(Server.Answers());
        EXPECT_FALSE(FilesOfServer().empty()) << "a running server has its socket";
        if (Killed)
            Server.Kill();
        else
            Server.Stop();
        EXPECT_FALSE(Server.Running());
        EXPECT_EQ(kill(Pid, 0), -1) << "jackd " << Pid << " is still there";
        EXPECT_EQ(kill(-Pid, 0), -1) << "its process group is still there";
        EXPECT_EQ(FilesOfServer(), std::vector<std::string>{});
    }
}

// Files the tests did not make: a folder in /tmp and a file in /dev/shm whose
// names start as JACK's do, made with unique names and removed at the end.
class Decoys {
public:
    Decoys()
    {
        std::string Pattern = "/tmp/jack-decoy-XXXXXX";
        if (mkdtemp(Pattern.data()) != nullptr) {
            Folder = Pattern;
            std::ofstream(Folder + "/" + Inside) << "not the tests'";
        }
    }
    ~Decoys()
    {
        std::error_code Error;
        if (!Folder.empty()) {
            fs::remove(Folder + "/" + Inside, Error);
            fs::remove(Folder, Error);
        }
        if (!File.empty())
            fs::remove(File, Error);
    }
    // The file in /dev/shm is made later, while the tests' servers run.
    void MakeFile()
    {
        std::string Pattern = "/dev/shm/jack-decoy-XXXXXX";
        const int Descriptor = mkstemp(Pattern.data());
        if (Descriptor >= 0) {
            close(Descriptor);
            File = Pattern;
        }
    }
    bool Made() const { return !Folder.empty() && !File.empty(); }
    bool Survived() const
    {
        return fs::is_regular_file(Folder + "/" + Inside) && fs::is_regular_file(File);
    }

    std::string Folder;
    std::string File;

private:
    const std::string Inside = "content";
};

// What a run of the JACK tests does to the shared folders, from its start to
// its end: a server stopped, one killed and brought back, and clients that
// find no server, touch only the servers' own files.
TEST(PrivateServer, LeavesFilesItDidNotMakeAlone)
{
    Decoys Others;
    TJackLeftovers Run;
    Run.SetUp();
    Others.MakeFile();
    ASSERT_TRUE(Others.Made()) << "cannot make the decoys";
    {
        TScratchDir Scratch;
        TJackServer Server(Scratch);
        ASSERT_TRUE(Server.Start()) << Server.Failure();
        Server.Kill();
        ASSERT_TRUE(Server.Start()) << Server.Failure();
        Server.Kill();
    }
    {
        TJackEnvironment Nowhere(UnusedServerName());
        ASSERT_EQ(Pa_Initialize(), paNoError);
        Pa_Terminate();
    }
    Run.TearDown();
    EXPECT_TRUE(Others.Survived()) << Others.Folder << " or " << Others.File << " was removed";
}

// A run killed with its server leaves the server's socket, semaphores and
// registry entry; the next run takes them back under the same name.
TEST(PrivateServer, ANewRunTakesBackWhatAKilledRunLeft)
{
    TScratchDir Scratch;
    TJackServer Named(Scratch); // holds the name; the killed run's jackd runs under it
    std::vector<std::string> Words;
    std::istringstream Split(Named.CommandLine());
    for (std::string Word; Split >> Word;)
        Words.push_back(Word);
    pid_t Killed = SpawnInOwnGroup(Words, Scratch.Path() + "/killed.log", {});
    ASSERT_GT(Killed, 0);
    const double Deadline = MonotonicSeconds() + 10;
    while (!ServerAnswers(Named.Name()) && MonotonicSeconds() < Deadline)
        usleep(20000);
    ASSERT_TRUE(ServerAnswers(Named.Name())) << ReadFile(Scratch.Path() + "/killed.log");
    kill(-Killed, SIGKILL);
    ReapGroup(Killed, 5000);
    const auto FilesOfServer = [&] {
        std::vector<std::string> Found;
        for (const std::string& Entry : JackEntries())
            if (Entry.find("_" + Named.Name() + "_") != std::string::npos)
                Found.push_back(Entry);
        return Found;
    };
    ASSERT_NE(FilesOfServer(), std::vector<std::string>{}) << "the killed server left nothing";

    TJackLeftovers NextRun;
    NextRun.SetUp();
    EXPECT_EQ(FilesOfServer(), std::vector<std::string>{});
    EXPECT_TRUE(Named.Start()) << Named.Failure();
}

// JACK gives a killed server's name to no one while its process id is alive:
// before the process is reaped, or once the id belongs to another program. A
// new run's server then takes the next name instead of failing; once the
// process is reaped, the name serves again.
TEST(PrivateServer, ANameHeldByALiveProcessIsPassedOver)
{
    TScratchDir Scratch;
    std::string Held;
    pid_t Holder = -1;
    {
        TJackServer Named(Scratch); // the name the next server would take
        Held = Named.Name();
        std::vector<std::string> Words;
        std::istringstream Split(Named.CommandLine());
        for (std::string Word; Split >> Word;)
            Words.push_back(Word);
        Holder = SpawnInOwnGroup(Words, Scratch.Path() + "/holder.log", {});
        ASSERT_GT(Holder, 0);
        const double Deadline = MonotonicSeconds() + 10;
        while (!ServerAnswers(Held) && MonotonicSeconds() < Deadline)
            usleep(20000);
        ASSERT_TRUE(ServerAnswers(Held)) << ReadFile(Scratch.Path() + "/holder.log");
        // Killed but not reaped: its process id stays alive as a zombie.
        kill(Holder, SIGKILL);
        while (ServerAnswers(Held) && MonotonicSeconds() < Deadline)
            usleep(20000);
        ASSERT_FALSE(ServerAnswers(Held));
    }
    {
        TJackServer Next(Scratch);
        ASSERT_EQ(Next.Name(), Held);
        EXPECT_TRUE(Next.Start()) << Next.Failure();
        EXPECT_NE(Next.Name(), Held);
        EXPECT_TRUE(Next.Answers());
    }
    ReapGroup(Holder, 5000);
    TJackServer Again(Scratch, Held, 2);
    EXPECT_TRUE(Again.Start()) << Again.Failure();
}

} // namespace
