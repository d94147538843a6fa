// SPDX-License-Identifier: MIT

#pragma once

// What a start-up probe reports, on one line of its standard output, at the
// moment its window is first shown (or, without a window, when its work is
// done):
//     shown_ns=<CLOCK_MONOTONIC in ns> peak_rss_kb=<VmHWM> pss_kb=<Pss>
//     private_kb=<Private_Dirty> [discovery_ns=<ns>]
// The launcher (startup_launch) takes CLOCK_MONOTONIC just before it starts
// the process, so the difference is the time from launch to the window first
// shown. The memory figures are this process's own: the peak resident set
// of its own address space (which, unlike getrusage's ru_maxrss, does not
// carry the launcher's peak across fork and exec), and from
// /proc/self/smaps_rollup the proportional set (each shared page split among
// the processes that map it) and the private pages this process has written
// (heap, stacks, relocated data). Clean private pages are left out: whether
// a library's pages count as private depends only on whether some other
// process on the machine maps the same library at that moment.
// DiscoveryNs, when not negative, is added as discovery_ns.
void PrintStartupReport(long long DiscoveryNs = -1);

// CLOCK_MONOTONIC now, in nanoseconds.
long long MonotonicNs();

// Watches for the first time any window of the application is exposed, then
// prints the report and quits. Needs a QCoreApplication.
void ReportFirstExpose();
