// SPDX-License-Identifier: MIT

// Start-up: the arguments choose the face. Our own options, and anything
// that is not one of Qt's, go to the command-line face, which answers on
// standard output or explains what it cannot read, and ends, with no window
// and no display. No arguments, or only Qt's options, open the window: the
// application object with its icon, the one main window, and the event loop
// until that window is closed; with no display to open it on, one line says
// so instead.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "CommandLineEntry.h"
#include "CommandLineFace.h"
#include "DisplayCheck.h"
#include "Startup.h"

using namespace tandemo;

int main(int argc, char* argv[])
{
    const std::vector<std::string> Arguments(argv + 1, argv + argc);
    if (FaceFor(Arguments) == TFace::CommandLine)
        return RunCommandLineEntry(argc, argv);
    const auto Environment = [](const char* Name) {
        const char* Value = std::getenv(Name);
        return std::string(Value != nullptr ? Value : "");
    };
    if (const auto Missing = MissingDisplay(Arguments, Environment)) {
        std::cerr << "tandemo: " << *Missing << '\n';
        return ExitUsage;
    }
    return RunTandemo(argc, argv);
}
