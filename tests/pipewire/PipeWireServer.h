// SPDX-License-Identifier: MIT

#pragma once

// A private PipeWire server for one test: pipewire with the tests' own
// configuration (44100 Hz, 64-frame quantum, a null sink "tandemo-sink" and a
// null virtual source "tandemo-source" paced by the system clock), the
// WirePlumber session manager that links streams to them, and on request
// pipewire-pulse. Everything runs in a scratch folder that stands in for the
// user's runtime, home, configuration and state folders, each program in a
// process group of its own; the server is always stopped, also when the test
// fails, and the folder goes with it.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/Scratch.h"

class TPipeWireServer {
public:
    static constexpr int SampleRate = 44100;
    static constexpr int Quantum = 64;
    static constexpr const char* SinkName = "tandemo-sink";
    static constexpr const char* SourceName = "tandemo-source";

    // Points this process (and what it starts) at the scratch folder for the
    // server's lifetime.
    TPipeWireServer();
    ~TPipeWireServer();
    TPipeWireServer(const TPipeWireServer&) = delete;
    TPipeWireServer& operator=(const TPipeWireServer&) = delete;

    // Starts the server, the session manager and, with Pulse, pipewire-pulse,
    // and waits until the null nodes are the defaults the session manager
    // links streams to (and the pulse socket answers): 15 s at most. False,
    // with the reason in Failure(), when it does not come up.
    bool Start(bool Pulse = false);
    // Asks every program to quit, kills what has not gone within a few
    // seconds.
    void Stop();
    // True when every program still runs.
    bool Running() const;
    // The ids of the programs' process groups, for checking that they went.
    std::vector<pid_t> ProcessGroups() const;

    const std::string& Folder() const { return Scratch.Path(); }
    std::string RuntimeFolder() const { return Scratch.Path() + "/runtime"; }
    std::string Failure() const { return Reason; }
    // What the programs printed.
    std::string Log() const;
    double StartSeconds() const { return StartTook; }
    double StopSeconds() const { return StopTook; }

private:
    bool Ready(bool Pulse) const;

    TScratchDir Scratch;
    std::vector<std::pair<std::string, std::string>> Saved;
    pid_t Server = -1;
    pid_t Session = -1;
    pid_t Pulse = -1;
    std::string Reason;
    double StartTook = 0.0;
    double StopTook = 0.0;
};

// The folder of the tests' PipeWire and WirePlumber configuration.
std::string PipeWireConfigFolder();
