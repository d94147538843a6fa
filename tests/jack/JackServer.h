// SPDX-License-Identifier: MIT

#pragma once

// A private JACK server for one test: jackd with the dummy backend, paced to
// real time, in synchronous mode, without real-time scheduling (the tests
// run as root in CI). It is started in a process group of its own and always
// stopped, also when the test fails. The tests' servers carry a few fixed
// names: JACK keeps at most eight servers per user in a registry that all of
// the user's servers share, and the entry of a server that was killed is
// taken back only by a server of the same name, so the next run frees what
// a killed run left. Nothing but the servers' own files is ever removed.
//
// By default a server runs at 44100 Hz with a period of 64 frames and two
// ports each way; TJackServerOptions starts one at another rate, period and
// channel count:
//
//   TJackServer Server(Scratch, TJackServerOptions{.Rate = 48000, .Period = 256});
//   ASSERT_TRUE(Server.Start()) << Server.Failure();
//   // Server.Rate() == 48000, Server.PeriodFrames() == 256

#include <gtest/gtest.h>
#include <sys/types.h>

#include "support/Process.h"
#include "support/Scratch.h"

#include <set>
#include <string>
#include <vector>

// What a server runs at. The dummy backend is paced to real time whatever
// the rate and period: one period lasts Period / Rate seconds.
struct TJackServerOptions {
    int Rate = 44100;
    // Frames a period; also the server's buffer size for every client.
    int Period = 64;
    // The system:capture_N ports, which a stream's input sees as channels.
    int CaptureChannels = 2;
    // The system:playback_N ports.
    int PlaybackChannels = 2;
};

class TJackServer {
public:
    // The rate and period of a server started without options.
    static constexpr int SampleRate = TJackServerOptions{}.Rate;
    static constexpr int Period = TJackServerOptions{}.Period;

    // A server under the first of the tests' names that no other server of
    // this process holds and no running server answers on, with Channels
    // capture and Channels playback ports, logging to a file in Dir.
    TJackServer(const TScratchDir& Dir, int Channels = 2);
    // The same at the rate, period and channel counts of Options.
    TJackServer(const TScratchDir& Dir, const TJackServerOptions& Options);
    // A server of the given name.
    TJackServer(const TScratchDir& Dir, std::string Name, int Channels);
    ~TJackServer();
    TJackServer(const TJackServer&) = delete;
    TJackServer& operator=(const TJackServer&) = delete;

    // Launches jackd and waits until a client can open on it (30 s at most).
    // False, with the reason in Failure(), when it does not come up. A server
    // under one of the tests' names that has never answered moves on to the
    // next free name when JACK says another process holds its name.
    bool Start();
    // Asks the server to quit, kills its process group if it has not gone
    // within a few seconds, and removes its socket and semaphores.
    void Stop();
    // Kills the server's process group at once, as a crash would, reaps it
    // and removes its socket and semaphores; Start brings it back under the
    // same name. (Stop brings it back for a moment too, so that its registry
    // entry and shared memory go with a clean quit.)
    void Kill();
    bool Running() const { return Pid > 0; }
    // True when a client can open on the server right now.
    bool Answers() const;

    const std::string& Name() const { return ServerName; }
    // What it runs at: its sample rate, its period in frames and its ports.
    int Rate() const { return Options.Rate; }
    int PeriodFrames() const { return Options.Period; }
    int CaptureChannels() const { return Options.CaptureChannels; }
    int PlaybackChannels() const { return Options.PlaybackChannels; }
    pid_t ProcessId() const { return Pid; }
    std::string Failure() const { return Reason; }
    // What jackd printed.
    std::string Log() const;
    // The command line it was started with, for the test output.
    std::string CommandLine() const;

private:
    void Reap(int TimeoutMs);
    void RemoveLeftovers();
    bool TakeNextName();

    int Slot = -1; // which of the tests' names it holds, -1 for a name given
    std::string ServerName;
    std::string LogFile;
    TJackServerOptions Options;
    pid_t Pid = -1;
    bool Killed = false;
    bool Answered = false; // a client has opened on it under this name
    std::string Reason;
};

// The name of the Index-th of the tests' servers.
std::string TestServerName(int Index);
// How many of those names there are.
constexpr int TestServerNames = 4;

// A server name on which no server of the tests runs: clients pointed at it
// find no server.
std::string UnusedServerName();

// Points the JACK clients of this process (PortAudio's among them) at the
// server named ServerName and stops them from starting one of their own, for
// its lifetime.
class TJackEnvironment {
public:
    explicit TJackEnvironment(const std::string& ServerName);
    ~TJackEnvironment();
    TJackEnvironment(const TJackEnvironment&) = delete;
    TJackEnvironment& operator=(const TJackEnvironment&) = delete;
};

// True when a client can open on the server named Name right now.
bool ServerAnswers(const std::string& Name);

// JACK's entries in its shared folders (/dev/shm, /tmp), for looking only.
std::set<std::string> JackEntries();

// Frees the registry entries and shared memory that the tests' servers left
// when a run was killed: a server of each of the tests' names whose socket is
// there but on which nobody answers is started and stopped cleanly.
void ReclaimKilledServers();

// Done once at the start of a run of JACK tests, so that a run killed
// earlier cannot fill JACK's registry of servers.
class TJackLeftovers : public testing::Environment {
public:
    void SetUp() override { ReclaimKilledServers(); }
};
