// SPDX-License-Identifier: MIT

#pragma once

// Child processes for tests: each started as the leader of a process group of
// its own, killed with everything it started, and never outliving the test's
// process.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// Starts Arguments (the program is looked up in PATH) as the leader of a
// process group of its own, its output appended to Output (kept when empty),
// descriptor pairs (from, to) duplicated into it, and killed when this
// process ends. The child's id, or -1.
pid_t SpawnInOwnGroup(const std::vector<std::string>& Arguments, const std::string& Output,
                      const std::vector<std::pair<int, int>>& Descriptors = {});

// True when the child Pid has ended (it is not reaped).
bool HasEnded(pid_t Pid);

// Waits at most TimeoutMs for the group leader Pid to end; once it has, kills
// what is left of its group and reaps it, sets Pid to -1 and gives its exit
// status (128 + the signal when a signal ended it). -1 while it still runs.
int ReapGroup(pid_t& Pid, int TimeoutMs);

// Sends SIGTERM to the group, waits at most GraceMs for its leader, then
// kills the group. The leader's exit status as ReapGroup gives it.
int StopGroup(pid_t& Pid, int GraceMs);

// Runs Arguments to the end as above, at most TimeoutMs, then kills it. Its
// exit status, or -1 when it was killed for taking too long.
int RunBounded(const std::vector<std::string>& Arguments, const std::string& Output, int TimeoutMs,
               const std::vector<std::pair<int, int>>& Descriptors = {});

// Seconds since an arbitrary start, for measuring how long calls take.
double MonotonicSeconds();
