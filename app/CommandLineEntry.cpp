// SPDX-License-Identifier: MIT

#include "CommandLineEntry.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLineFace.h"

int RunCommandLineEntry(int Argc, char* Argv[])
{
    std::vector<std::string> Arguments(Argv + 1, Argv + Argc);
    const TFaceResult Result = RunCommandLine(Arguments, std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    // A library call that never returned still holds a thread and the
    // library's locks: leave without running anything that could wait on
    // them.
    if (Result.EndAtOnce)
        std::_Exit(Result.ExitCode);
    return Result.ExitCode;
}
