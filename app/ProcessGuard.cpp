// SPDX-License-Identifier: MIT

#include "app/ProcessGuard.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

void GuardProcess()
{
#ifndef _WIN32
    // open() returns the lowest free descriptor: each closed one of 0-2 is
    // filled in turn. Write-only for output, read-only for input, as the
    // descriptors are meant to be used.
    for (int Descriptor = 0; Descriptor <= 2; ++Descriptor) {
        if (fcntl(Descriptor, F_GETFD) >= 0)
            continue;
        const int Null = open("/dev/null", Descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (Null >= 0 && Null != Descriptor) {
            // A lower hole was filled meanwhile: should not happen, but keep
            // the numbers right.
            (void)dup2(Null, Descriptor);
            close(Null);
        }
    }
    rlimit Limit{};
    if (getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur < Limit.rlim_max) {
        Limit.rlim_cur = Limit.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &Limit);
    }
#endif
}
