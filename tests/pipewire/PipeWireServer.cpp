// SPDX-License-Identifier: MIT

#include "pipewire/PipeWireServer.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "support/Process.h"

namespace fs = std::filesystem;

namespace {

// What points a PipeWire, PulseAudio or bus client at a server: the folders
// become the scratch folder's, the rest goes.
const char* const Folders[] = {"XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"};
// Each of these can lead a client straight to a server, bus or configuration without going through
// the folders above, so a leftover value could connect a test to the user's own session.
const char* const Cleared[] = {
    "PIPEWIRE_REMOTE",    "PIPEWIRE_RUNTIME_DIR",     "PULSE_SERVER",
    "PULSE_RUNTIME_PATH", "DBUS_SESSION_BUS_ADDRESS", "WIREPLUMBER_CONFIG_DIR"};

// Connects instead of looking for the file, because a socket file can exist while nobody listens
// on it. The connection is closed at once; only whether it was accepted matters.
bool SocketAnswers(const std::string& Path)
{
    const int Socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Socket < 0)
        return false;
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    // Address starts zeroed, so copying at most one byte less than the array leaves the path
    // terminated.
    std::strncpy(Address.sun_path, Path.c_str(), sizeof Address.sun_path - 1);
    const bool Answers =
        connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0;
    close(Socket);
    return Answers;
}

} // namespace

std::string PipeWireConfigFolder()
{
    return TANDEMO_PIPEWIRE_CONF;
}

TPipeWireServer::TPipeWireServer() : Scratch("tandemo-pipewire")
{
    // The old values have to be read before the setenv calls below replace them.
    for (const char* Name : Folders) {
        const char* Value = std::getenv(Name);
        // The one-byte string "\x01" records that the variable was unset, which keeps that apart
        // from a variable set to an empty string.
        Saved.emplace_back(Name, Value != nullptr ? Value : "\x01");
    }
    for (const char* Name : Cleared) {
        const char* Value = std::getenv(Name);
        Saved.emplace_back(Name, Value != nullptr ? Value : "\x01");
        unsetenv(Name);
    }
    const std::string Base = Scratch.Path();
    // The copy at the end needs the config folder to exist already.
    for (const char* Sub : {"runtime", "home", "config", "state"})
        fs::create_directories(Base + "/" + Sub);
    // The runtime folder is meant for its owner alone, whatever mode the umask gave it.
    chmod(RuntimeFolder().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", RuntimeFolder().c_str(), 1);
    setenv("HOME", (Base + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Base + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (Base + "/state").c_str(), 1);
    // The session manager reads its configuration from the user's folder
    // first: the tests' files there take the place of the system's.
    fs::copy(PipeWireConfigFolder() + "/wireplumber", Base + "/config/wireplumber",
             fs::copy_options::recursive);
}

TPipeWireServer::~TPipeWireServer()
{
    // The programs go first, while the scratch folder still exists: members are destroyed only
    // after this body.
    Stop();
    for (const auto& [Name, Value] : Saved) {
        if (Value == "\x01")
            unsetenv(Name.c_str());
        else
            setenv(Name.c_str(), Value.c_str(), 1);
    }
}

// One poll without waiting for readiness, cheapest checks first: pw-metadata is run only once the
// sockets answer.
bool TPipeWireServer::Ready(bool WithPulse) const
{
    if (!SocketAnswers(RuntimeFolder() + "/pipewire-0"))
        return false;
    if (WithPulse && !SocketAnswers(RuntimeFolder() + "/pulse/native"))
        return false;
    // The session manager names the defaults once it has seen the nodes.
    const std::string Listing = Folder() + "/metadata.txt";
    // A listing left by an earlier poll must not pass for this one's; the error code keeps a
    // failed removal from throwing.
    std::error_code Error;
    fs::remove(Listing, Error);
    if (RunBounded({"pw-metadata", "-n", "default"}, Listing, 3000) != 0)
        return false;
    const std::string Defaults = ReadFile(Listing);
    // Both defaults must name the null nodes, so the sink alone is not enough.
    return Defaults.find("default.audio.sink' value:'{\"name\":\"" + std::string(SinkName)) !=
               std::string::npos &&
           Defaults.find("default.audio.source' value:'{\"name\":\"" + std::string(SourceName)) !=
               std::string::npos;
}

bool TPipeWireServer::Start(bool WithPulse)
{
    Stop();
    Reason.clear();
    const double Began = MonotonicSeconds();
    // Both waits below share this deadline: if the socket takes 4 s to answer, 11 s remain for the
    // defaults.
    const double Deadline = Began + 15.0;
    const std::string Conf = PipeWireConfigFolder();
    Server =
        SpawnInOwnGroup({"pipewire", "-c", Conf + "/pipewire.conf"}, Folder() + "/pipewire.log");
    // Its clients give up when they find no server: they start once its
    // socket answers.
    while (Server > 0 && !HasEnded(Server) && MonotonicSeconds() < Deadline &&
           !SocketAnswers(RuntimeFolder() + "/pipewire-0"))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (Server > 0 && !HasEnded(Server)) {
        Session = SpawnInOwnGroup({"wireplumber"}, Folder() + "/wireplumber.log");
        if (WithPulse)
            Pulse = SpawnInOwnGroup({"pipewire-pulse", "-c", Conf + "/pipewire-pulse.conf"},
                                    Folder() + "/pipewire-pulse.log");
    }
    if (Server < 0 || Session < 0 || (WithPulse && Pulse < 0)) {
        Stop();
        // Set after Stop() so that the logs also hold what the programs wrote while quitting.
        Reason = "cannot start the PipeWire programs:\n" + Log();
        return false;
    }
    while (MonotonicSeconds() < Deadline) {
        // Checked before readiness, so a crash is reported at once instead of after the full wait.
        if (!Running()) {
            Stop();
            Reason = "a PipeWire program exited at start:\n" + Log();
            return false;
        }
        if (Ready(WithPulse)) {
            StartTook = MonotonicSeconds() - Began;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    Reason = "PipeWire was not ready within 15 s:\n" + Log();
    return false;
}

bool TPipeWireServer::Running() const
{
    for (const pid_t Pid : {Server, Session})
        if (Pid <= 0 || HasEnded(Pid))
            return false;
    // Without pipewire-pulse its id is not positive, and its absence does not count as a failure.
    return Pulse <= 0 || !HasEnded(Pulse);
}

std::vector<pid_t> TPipeWireServer::ProcessGroups() const
{
    std::vector<pid_t> Groups;
    for (const pid_t Pid : {Server, Session, Pulse})
        if (Pid > 0)
            Groups.push_back(Pid);
    return Groups;
}

// Each id is also its group's id, and a negated id signals the whole group. The check for a
// positive id matters: negating -1 would signal process 1.
void TPipeWireServer::Stop()
{
    const double Began = MonotonicSeconds();
    // Taken before the ids are handed to StopGroup; a call with nothing started leaves the last
    // StopTook alone.
    const bool Any = Server > 0 || Session > 0 || Pulse > 0;
    // The clients first, then the server they talk to.
    for (pid_t* Pid : {&Pulse, &Session, &Server})
        if (*Pid > 0)
            kill(-*Pid, SIGTERM);
    // All groups have been signalled by now, so they shut down side by side while each is waited
    // for in turn.
    for (pid_t* Pid : {&Pulse, &Session, &Server})
        StopGroup(*Pid, 3000);
    if (Any)
        StopTook = MonotonicSeconds() - Began;
}

std::string TPipeWireServer::Log() const
{
    std::string Text;
    for (const char* Name : {"pipewire", "wireplumber", "pipewire-pulse"}) {
        const std::string Content = ReadFile(Folder() + "/" + Name + ".log");
        if (!Content.empty())
            Text += std::string("--- ") + Name + ":\n" + Content;
    }
    return Text;
}
