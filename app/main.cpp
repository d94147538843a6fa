// SPDX-License-Identifier: MIT

// Start-up: with one of the command-line options first (--list, --check,
// --help, --version) the program answers on its standard output and ends,
// with no window and no display; otherwise the application object with its
// icon, the one main window, and the event loop until that window is closed.

#include "CommandLine.h"
#include "CommandLineEntry.h"
#include "Startup.h"

using namespace tandemo;

int main(int argc, char* argv[])
{
    if (IsCommandLine(argc, argv))
        return RunCommandLineEntry(argc, argv);
    return RunTandemo(argc, argv);
}
