#pragma once

// Watches for the first time any window of the application is exposed, then
// prints that moment and the peak memory so far on one line and quits:
//     exposed_ns=<CLOCK_MONOTONIC in ns> maxrss_kb=<peak resident set>
// The launcher takes CLOCK_MONOTONIC just before it starts the process, so
// the difference is the time from launch to the window first shown.
void ReportFirstExpose();
