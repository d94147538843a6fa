// SPDX-License-Identifier: MIT

#include "JackServer.h"

#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::atomic<int> Servers{0};

// JACK keeps its sockets, semaphores and shared memory in /dev/shm, or in
// /tmp where there is no /dev/shm.
const char* const SharedFolders[] = {"/dev/shm", "/tmp"};

bool IsJackEntry(const std::string& Name)
{
    return Name.rfind("jack", 0) == 0;
}

} // namespace

std::set<std::string> JackEntries()
{
    std::set<std::string> Entries;
    for (const char* Folder : SharedFolders) {
        std::error_code Error;
        for (const fs::directory_entry& Entry : fs::directory_iterator(Folder, Error))
            if (IsJackEntry(Entry.path().filename().string()))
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

// Opens and closes a client on the server named Name; JACK's complaints
// about a server that is not there yet stay quiet.
bool ClientOpens(const std::string& Name)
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

} // namespace

std::string UnusedServerName()
{
    return "tandemo-" + std::to_string(getpid()) + "-none-" + std::to_string(++Servers);
}

TJackServer::TJackServer(const TScratchDir& Dir, int ChannelCount)
    : ServerName("tandemo-" + std::to_string(getpid()) + "-" + std::to_string(++Servers)),
      LogFile(Dir.Path() + "/" + ServerName + ".log"), Channels(ChannelCount)
{
}

TJackServer::TJackServer(const TScratchDir& Dir, std::string Name, int ChannelCount)
    : ServerName(std::move(Name)), LogFile(Dir.Path() + "/" + ServerName + ".log"),
      Channels(ChannelCount)
{
}

TJackServer::~TJackServer()
{
    Stop();
}

std::string TJackServer::CommandLine() const
{
    // The dummy backend waits this many microseconds between periods, which
    // paces it to real time: 64 frames at 44100 Hz last 1451 µs.
    const int Wait = int(1e6 * Period / SampleRate);
    std::ostringstream Line;
    // Synchronous mode (-S): each period waits until every client has run,
    // so that a late client on a busy machine delays the period instead of
    // finding its port buffers already overwritten by the next one.
    Line << "jackd -n " << ServerName << " -r -S -d dummy -r " << SampleRate << " -p " << Period
         << " -C " << Channels << " -P " << Channels << " -w " << Wait;
    return Line.str();
}

bool TJackServer::Start()
{
    // Starting under the same name frees a killed server's registry entry.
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

    const double Deadline = MonotonicSeconds() + 10.0;
    while (MonotonicSeconds() < Deadline) {
        siginfo_t Info{};
        if (waitid(P_PID, id_t(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            Info.si_pid == Pid) {
            Reap(0);
            RemoveLeftovers();
            Reason = "jackd exited at start:\n" + Log();
            if (Reason.find("Too many servers") != std::string::npos)
                Reason += "JACK's registry of servers is full of servers killed earlier; it is "
                          "cleared at the start of a test run while no jackd runs\n";
            return false;
        }
        if (ClientOpens(ServerName))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    Reason = "jackd did not answer within 10 s:\n" + Log();
    return false;
}

bool TJackServer::Answers() const
{
    return Running() && ClientOpens(ServerName);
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
    // The server's own socket and semaphores carry its name.
    const std::string Own1 = "jack_" + ServerName + "_";
    const std::string Own2 = "_" + ServerName + "_";
    for (const std::string& Entry : JackEntries()) {
        const std::string Name = fs::path(Entry).filename().string();
        if (Name.rfind(Own1, 0) == 0 ||
            (Name.rfind("jack_sem.", 0) == 0 && Name.find(Own2) != std::string::npos)) {
            std::error_code Error;
            fs::remove_all(Entry, Error);
        }
    }
    // The segments, the registry and the metadata database that all servers
    // of a user share stay: libjack in this process keeps the registry it
    // attached to first, and a server started later must register there
    // too. They go at the end of the run.
}

bool AnyJackServerRuns()
{
    std::error_code Error;
    for (const fs::directory_entry& Entry : fs::directory_iterator("/proc", Error)) {
        const std::string Name = Entry.path().filename().string();
        if (Name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream Command(Entry.path() / "comm");
        std::string Program;
        if (std::getline(Command, Program) && Program == "jackd")
            return true;
    }
    return false;
}

void ReclaimKilledServers()
{
    // A server's socket is jack_<name>_<uid>_0.
    const std::string Suffix = "_" + std::to_string(getuid()) + "_0";
    std::vector<std::string> Names;
    for (const std::string& Entry : JackEntries()) {
        const std::string File = fs::path(Entry).filename().string();
        if (File.rfind("jack_", 0) != 0 || File.rfind("jack_sem.", 0) == 0 ||
            File.size() <= 5 + Suffix.size() ||
            File.compare(File.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
            continue;
        const std::string Name = File.substr(5, File.size() - 5 - Suffix.size());
        if (!ClientOpens(Name))
            Names.push_back(Name);
    }
    if (Names.empty())
        return;
    TScratchDir Scratch;
    for (const std::string& Name : Names) {
        TJackServer Server(Scratch, Name, 2);
        if (Server.Start())
            Server.Stop();
    }
}

void RemoveNewJackEntries(const std::set<std::string>& Before)
{
    if (AnyJackServerRuns())
        return;
    for (const std::string& Entry : JackEntries()) {
        if (Before.count(Entry) != 0)
            continue;
        std::error_code Error;
        fs::remove_all(Entry, Error);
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
