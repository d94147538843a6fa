// SPDX-License-Identifier: MIT

#include <cstdio>
#include <cstring>
#include <ctime>

#include "bench/StartupProbe.h"

namespace {

// The value in kB of the named field of a /proc file ("VmHWM:", "Pss:"),
// or 0 when it is not there.
long FieldKb(const char* File, const char* Field)
{
    std::FILE* Stream = std::fopen(File, "r");
    if (Stream == nullptr)
        return 0;
    char Line[256];
    long Value = 0;
    // The match is on the start of the line, colon included, so "Pss:" does not stop at a longer
    // name such as "Pss_Anon:".
    const std::size_t Length = std::strlen(Field);
    while (std::fgets(Line, sizeof Line, Stream) != nullptr)
        if (std::strncmp(Line, Field, Length) == 0) {
            // %ld skips the padding before the number and stops at the unit; when no number
            // follows, Value keeps its 0.
            std::sscanf(Line + Length, "%ld", &Value);
            break;
        }
    std::fclose(Stream);
    return Value;
}

} // namespace

long long MonotonicNs()
{
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    return static_cast<long long>(Now.tv_sec) * 1000000000LL + Now.tv_nsec;
}

void PrintStartupReport(long long DiscoveryNs)
{
    // Taken before the /proc files are read, so that reading them does not add to the reported
    // time.
    const long long Shown = MonotonicNs();
    const long Peak = FieldKb("/proc/self/status", "VmHWM:");
    const long Pss = FieldKb("/proc/self/smaps_rollup", "Pss:");
    const long Private = FieldKb("/proc/self/smaps_rollup", "Private_Dirty:");
    std::printf("shown_ns=%lld peak_rss_kb=%ld pss_kb=%ld private_kb=%ld", Shown, Peak, Pss,
                Private);
    // A negative DiscoveryNs leaves the field out; 0 is still printed as a figure.
    if (DiscoveryNs >= 0)
        std::printf(" discovery_ns=%lld", DiscoveryNs);
    std::printf("\n");
    // Into a pipe or a file stdout is buffered, and the line would otherwise wait there.
    std::fflush(stdout);
}
