// SPDX-License-Identifier: MIT

#include "jack/JackServer.h"

#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Which of the tests' names the servers of this process hold.
std::mutex SlotLock;
std::set<int> SlotsHeld;

// JACK keeps its sockets, semaphores and shared memory in /dev/shm, or in
// /tmp where there is no /dev/shm.
const char* const SharedFolders[] = {"/dev/shm", "/tmp"};

// The socket a server named Name listens on.
std::string SocketName(const std::string& Name)
{
    return "jack_" + Name + "_" + std::to_string(getuid()) + "_0";
}

} // namespace

std::set<std::string> JackEntries()
{
    std::set<std::string> Entries;
    for (const char* Folder : SharedFolders) {
        std::error_code Error;
        for (const fs::directory_entry& Entry : fs::directory_iterator(Folder, Error))
            if (Entry.path().filename().string().rfind("jack", 0) == 0)
                Entries.insert(Entry.path().string());
    }
    return Entries;
}

namespace {

void SilentJackMessage(const char*) {}

void PrintJackMessage(const char* Message)
{
    std::fprintf(stderr, "jack: %s\n", Message);
}

} // namespace

// Opens and closes a client on the server named Name; JACK's complaints
// about a server that is not there yet stay quiet.
bool ServerAnswers(const std::string& Name)
{
    jack_set_error_function(SilentJackMessage);
    jack_set_info_function(SilentJackMessage);
    jack_status_t Status{};
    jack_client_t* Client = jack_client_open(
        "tandemo-probe", jack_options_t(JackNoStartServer | JackServerName), &Status, Name.c_str());
    if (Client != nullptr)
        jack_client_close(Client);
    jack_set_error_function(PrintJackMessage);
    jack_set_info_function(SilentJackMessage);
    return Client != nullptr;
}

std::string TestServerName(int Index)
{
    return "tandemo-test-" + std::to_string(Index + 1);
}

std::string UnusedServerName()
{
    return "tandemo-test-none";
}

TJackServer::TJackServer(const TScratchDir& Dir, int ChannelCount)
    : TJackServer(Dir, TJackServerOptions{.CaptureChannels = ChannelCount,
                                          .PlaybackChannels = ChannelCount})
{
}

TJackServer::TJackServer(const TScratchDir& Dir, const TJackServerOptions& Chosen) : Options(Chosen)
{
    std::lock_guard<std::mutex> Guard(SlotLock);
    for (int Index = 0; Index < TestServerNames && Slot < 0; ++Index)
        if (SlotsHeld.count(Index) == 0 && !ServerAnswers(TestServerName(Index)))
            Slot = Index;
    if (Slot < 0)
        throw std::runtime_error("every JACK server name of the tests is in use");
    SlotsHeld.insert(Slot);
    ServerName = TestServerName(Slot);
    LogFile = Dir.Path() + "/" + ServerName + ".log";
}

TJackServer::TJackServer(const TScratchDir& Dir, std::string Name, int ChannelCount)
    : ServerName(std::move(Name)), LogFile(Dir.Path() + "/" + ServerName + ".log"),
      Options{.CaptureChannels = ChannelCount, .PlaybackChannels = ChannelCount}
{
}

TJackServer::~TJackServer()
{
    Stop();
    std::lock_guard<std::mutex> Guard(SlotLock);
    SlotsHeld.erase(Slot);
}

std::string TJackServer::CommandLine() const
{
    // The dummy backend waits this many microseconds between periods, which
    // paces it to real time: 64 frames at 44100 Hz last 1451 µs, 256 at
    // 48000 Hz 5333 µs. Given a wait, it also takes its period from it (the
    // frames that last that long, to the nearest), so the wait must be the
    // period's own.
    const int Wait = int(1e6 * Options.Period / Options.Rate);
    std::ostringstream Line;
    // Synchronous mode (-S): each period waits until every client has run,
    // so that a late client on a busy machine delays the period instead of
    // finding its port buffers already overwritten by the next one.
    Line << "jackd -n " << ServerName << " -r -S -d dummy -r " << Options.Rate << " -p "
         << Options.Period << " -C " << Options.CaptureChannels << " -P "
         << Options.PlaybackChannels << " -w " << Wait;
    return Line.str();
}

bool TJackServer::Start()
{
    // Starting under the same name takes back the registry entry of a killed
    // server once its process is gone.
    Killed = false;
    Stop();
    Reason.clear();
    // No desktop bus to ask for the sound card: the dummy backend needs none.
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);

    std::vector<std::string> Words;
    std::istringstream Split(CommandLine());
    for (std::string Word; Split >> Word;)
        Words.push_back(Word);
    const pid_t Child = SpawnInOwnGroup(Words, LogFile, {});
    if (Child < 0) {
        Reason = "cannot start jackd";
        return false;
    }
    Pid = Child;

    const double Deadline = MonotonicSeconds() + 30.0;
    while (MonotonicSeconds() < Deadline) {
        siginfo_t Info{};
        if (waitid(P_PID, id_t(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            Info.si_pid == Pid) {
            Reap(0);
            RemoveLeftovers();
            Reason = "jackd exited at start:\n" + Log();
            // JACK's registry still gives the name to a process that is
            // alive: a server that does not answer, or a killed one that is
            // not reaped yet or whose process id now belongs to another
            // program. Until a test has used the name, the next one serves
            // as well.
            if (!Answered && Reason.find("server already active") != std::string::npos &&
                TakeNextName())
                return Start();
            if (Reason.find("Too many servers") != std::string::npos)
                Reason += "JACK's registry of servers is full; a run of these tests frees the "
                          "entries of its own servers only, and other servers hold the rest\n";
            return false;
        }
        if (ServerAnswers(ServerName)) {
            Answered = true;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    Reason = "jackd did not answer within 30 s:\n" + Log();
    return false;
}

bool TJackServer::TakeNextName()
{
    if (Slot < 0)
        return false;
    std::lock_guard<std::mutex> Guard(SlotLock);
    for (int Index = Slot + 1; Index < TestServerNames; ++Index)
        if (SlotsHeld.count(Index) == 0 && !ServerAnswers(TestServerName(Index))) {
            SlotsHeld.erase(Slot);
            SlotsHeld.insert(Index);
            Slot = Index;
            const std::string Folder = fs::path(LogFile).parent_path().string();
            ServerName = TestServerName(Slot);
            LogFile = Folder + "/" + ServerName + ".log";
            return true;
        }
    return false;
}

bool TJackServer::Answers() const
{
    return Running() && ServerAnswers(ServerName);
}

void TJackServer::Reap(int TimeoutMs)
{
    ReapGroup(Pid, TimeoutMs);
}

void TJackServer::Stop()
{
    if (Pid > 0) {
        kill(-Pid, SIGTERM);
        Reap(5000);
    }
    if (Pid > 0) {
        kill(-Pid, SIGKILL);
        Reap(5000);
    }
    RemoveLeftovers();
    if (Killed && Start())
        Stop();
}

void TJackServer::Kill()
{
    if (Pid > 0) {
        kill(-Pid, SIGKILL);
        Reap(5000);
        Killed = true;
    }
    RemoveLeftovers();
}

void TJackServer::RemoveLeftovers()
{
    // The server's socket and the semaphores of the server and its clients
    // carry its name; each is one file. The registry, the shared memory
    // segments and the metadata database belong to every server of the user:
    // a clean quit of this server takes its own share of them.
    const std::string Socket = SocketName(ServerName);
    const std::string Semaphores = "jack_sem." + std::to_string(getuid()) + "_" + ServerName + "_";
    std::vector<fs::path> Own;
    for (const char* Folder : SharedFolders) {
        std::error_code Error;
        for (const fs::directory_entry& Entry : fs::directory_iterator(Folder, Error)) {
            const std::string Name = Entry.path().filename().string();
            if (Name == Socket || Name.rfind(Semaphores, 0) == 0)
                Own.push_back(Entry.path());
        }
    }
    for (const fs::path& File : Own) {
        std::error_code Error;
        fs::remove(File, Error);
    }
}

void ReclaimKilledServers()
{
    TScratchDir Scratch;
    for (int Index = 0; Index < TestServerNames; ++Index) {
        const std::string Name = TestServerName(Index);
        bool Left = false;
        for (const char* Folder : SharedFolders) {
            std::error_code Error;
            Left = Left || fs::is_socket(std::string(Folder) + "/" + SocketName(Name), Error);
        }
        if (!Left || ServerAnswers(Name))
            continue;
        TJackServer Server(Scratch, Name, 2);
        if (Server.Start())
            Server.Stop();
    }
}

std::string TJackServer::Log() const
{
    return ReadFile(LogFile);
}

TJackEnvironment::TJackEnvironment(const std::string& ServerName)
{
    setenv("JACK_DEFAULT_SERVER", ServerName.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
}

TJackEnvironment::~TJackEnvironment()
{
    unsetenv("JACK_DEFAULT_SERVER");
}
