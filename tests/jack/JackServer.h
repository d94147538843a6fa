// SPDX-License-Identifier: MIT

#pragma once

// A private JACK server for one test: jackd with the dummy backend, paced to
// real time, in synchronous mode, without real-time scheduling (the tests run as root in CI), on a
// server name no other run uses. It is started in a process group of its own
// and always stopped, also when the test fails; what it leaves in the shared
// memory folders under its own name goes with it.

#include <gtest/gtest.h>
#include <sys/types.h>

#include "Process.h"
#include "Scratch.h"

#include <set>
#include <string>
#include <vector>

class TJackServer {
public:
    static constexpr int SampleRate = 44100;
    static constexpr int Period = 64;

    // A server named after this process and a counter, with Channels capture
    // and Channels playback ports, logging to a file in Dir.
    TJackServer(const TScratchDir& Dir, int Channels = 2);
    // A server of the given name.
    TJackServer(const TScratchDir& Dir, std::string Name, int Channels);
    ~TJackServer();
    TJackServer(const TJackServer&) = delete;
    TJackServer& operator=(const TJackServer&) = delete;

    // Launches jackd and waits until a client can open on it (10 s at most).
    // False, with the reason in Failure(), when it does not come up.
    bool Start();
    // Asks the server to quit, kills its process group if it has not gone
    // within a few seconds, and removes its files and what its clients left.
    void Stop();
    // Kills the server's process group at once, as a crash would, reaps it
    // and removes its files; Start brings it back under the same name.
    // (Stop brings it back for a moment too: JACK keeps at most eight
    // servers per user in its registry, and the entry of a killed server is
    // only freed by a server of the same name that quits cleanly.)
    void Kill();
    bool Running() const { return Pid > 0; }
    // True when a client can open on the server right now.
    bool Answers() const;

    const std::string& Name() const { return ServerName; }
    pid_t ProcessId() const { return Pid; }
    std::string Failure() const { return Reason; }
    // What jackd printed.
    std::string Log() const;
    // The command line it was started with, for the test output.
    std::string CommandLine() const;

private:
    void Reap(int TimeoutMs);
    void RemoveLeftovers();

    std::string ServerName;
    std::string LogFile;
    int Channels;
    pid_t Pid = -1;
    bool Killed = false;
    std::string Reason;
};

// A server name that no server of this run carries: clients pointed at it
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

// JACK's entries in its shared folders (/dev/shm, /tmp).
std::set<std::string> JackEntries();
// Removes the entries that are not in Before, unless a jackd runs (which
// may be using them).
void RemoveNewJackEntries(const std::set<std::string>& Before);

// True when a jackd process of any user runs on the machine.
bool AnyJackServerRuns();
// Frees the registry entries of this user's servers that were killed (their
// socket is still there but nobody answers on it) by starting a server of
// each such name and stopping it cleanly.
void ReclaimKilledServers();

// Client libraries leave files in the shared folders even when they find no
// server (the metadata database folder): what the run added goes at its end.
// A run that starts while no server runs at all first clears what earlier
// runs left: servers killed elsewhere leave their entries in JACK's registry
// of servers, and once eight are there no server can start. While another
// server runs, only the entries of killed servers are freed.
class TJackLeftovers : public testing::Environment {
public:
    void SetUp() override
    {
        if (!AnyJackServerRuns())
            RemoveNewJackEntries({});
        else
            ReclaimKilledServers();
        Before = JackEntries();
    }
    void TearDown() override { RemoveNewJackEntries(Before); }

private:
    std::set<std::string> Before;
};
