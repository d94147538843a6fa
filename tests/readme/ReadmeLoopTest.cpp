// SPDX-License-Identifier: MIT

// The README's loop commands, as a user types them: each block marked
// "<!-- tested: NAME -->" runs word for word in bash, on a private PipeWire
// or JACK server, with the program under test first in PATH as "tandemo";
// its last command, the check with --loopback, must pass.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "support/MeasuredLoss.h"
#include "pipewire/PipeWireServer.h"
#include "support/Process.h"
#include "support/Scratch.h"

namespace {

// Four configurations of two seconds, the servers' start and pactl's calls,
// on a loaded machine.
constexpr int BlockBoundMs = 180000;

// The shell block after the marker of Name in the README; empty when none.
std::string Block(const std::string& Name)
{
    std::ifstream Readme(TANDEMO_README);
    std::string Line;
    bool Marked = false;
    bool Inside = false;
    std::string Text;
    while (std::getline(Readme, Line)) {
        if (Line == "<!-- tested: " + Name + " -->") {
            Marked = true;
        } else if (Marked && !Inside && Line == "```sh") {
            Inside = true;
        } else if (Inside && Line == "```") {
            return Text;
        } else if (Inside) {
            Text += Line + '\n';
        }
    }
    return {};
}

// Runs the block in bash, stopping at the first command that fails, with
// "tandemo" the program under test; what it printed goes to the output.
int RunBlock(const std::string& Name, const TScratchDir& Scratch, bool LossMayShow = false)
{
    const std::string Text = Block(Name);
    EXPECT_FALSE(Text.empty()) << "README.md has no shell block marked '" << Name << "'";
    if (Text.empty())
        return -1;
    const std::string Bin = Scratch.Path() + "/bin";
    EXPECT_EQ(RunBounded({"mkdir", "-p", Bin}, "", 5000), 0);
    EXPECT_EQ(symlink(TANDEMO_PROGRAM, (Bin + "/tandemo").c_str()), 0);
    const std::string Output = Scratch.Path() + "/" + Name + ".log";
    const int Status = RunBounded({"env", "PATH=" + Bin + ":" + std::getenv("PATH"), "bash", "-e",
                                   "-o", "pipefail", "-c", Text},
                                  Output, BlockBoundMs);
    const std::string Printed = ReadFile(Output);
    std::cout << "[ readme ] " << Name << ":\n" << Text << "[ readme ] printed:\n";
    std::istringstream Lines(Printed);
    for (std::string Line; std::getline(Lines, Line);)
        if (Line.rfind("Configuration", 0) == 0 || Line.rfind("  input channel", 0) == 0 ||
            Line.rfind("Check", 0) == 0 || Line.rfind("tandemo:", 0) == 0)
            std::cout << "  " << Line << '\n';
    if (LossMayShow && Status == 1) {
        // The loop works; PipeWire lost blocks on the way, which the check
        // measured and named.
        EXPECT_EQ(FaultsOtherThanMeasuredLoss(Printed), "") << Printed;
        return Status;
    }
    EXPECT_EQ(Status, 0) << Printed;
    return Status;
}

// The processes that carry the environment entry Marker: what a block
// started in the background, which jackd takes out of its process group
// into a session of its own.
std::vector<pid_t> ProcessesMarked(const std::string& Marker)
{
    std::vector<pid_t> Found;
    DIR* Proc = opendir("/proc");
    if (Proc == nullptr)
        return Found;
    while (const dirent* Entry = readdir(Proc)) {
        const pid_t Pid = pid_t(std::atoi(Entry->d_name));
        if (Pid <= 0 || Pid == getpid())
            continue;
        std::ifstream Environ("/proc/" + std::string(Entry->d_name) + "/environ");
        std::string Item;
        while (std::getline(Environ, Item, '\0'))
            if (Item == Marker) {
                Found.push_back(Pid);
                break;
            }
    }
    closedir(Proc);
    return Found;
}

// Stops what the block left running under Marker: asked first, killed
// after three seconds.
void StopMarked(const std::string& Marker)
{
    for (const pid_t Pid : ProcessesMarked(Marker))
        kill(Pid, SIGTERM);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!ProcessesMarked(Marker).empty() && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const pid_t Pid : ProcessesMarked(Marker))
        kill(Pid, SIGKILL);
}

class ReadmeLoop : public testing::Test {
protected:
    TScratchDir Scratch{"readme-loop"};
};

TEST_F(ReadmeLoop, PipeWireNullSinkMonitorAsTheSource)
{
    TPipeWireServer Server;
    ASSERT_TRUE(Server.Start(true)) << Server.Failure();
    RunBlock("pipewire-monitor", Scratch, true);
}

TEST_F(ReadmeLoop, PipeWireLinkFromTheMonitorToAVirtualSource)
{
    TPipeWireServer Server;
    ASSERT_TRUE(Server.Start(true)) << Server.Failure();
    RunBlock("pipewire-link", Scratch, true);
}

// Runs a block that starts a JACK server of its own in the background, and
// stops that server after it.
void RunJackBlock(const std::string& Block, const TScratchDir& Scratch)
{
    // The server the block starts takes this name, and so do its clients.
    const std::string Name = "tandemo-readme-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", Name.c_str(), 1);
    RunBlock(Block, Scratch);
    StopMarked("JACK_DEFAULT_SERVER=" + Name);
    EXPECT_TRUE(ProcessesMarked("JACK_DEFAULT_SERVER=" + Name).empty())
        << "the block's JACK server outlived the test";
    unsetenv("JACK_DEFAULT_SERVER");
}

TEST_F(ReadmeLoop, JackLoopbackPortsHoldForEveryConfiguration)
{
    RunJackBlock("jack", Scratch);
}

TEST_F(ReadmeLoop, JackSweepThroughTheLoopbackPorts)
{
    RunJackBlock("jack-sweep", Scratch);
}

} // namespace
