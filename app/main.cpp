// SPDX-License-Identifier: MIT

// Start-up: the arguments choose the face. Our own options, and anything
// that is not one of Qt's, go to the command-line face, which answers on
// standard output or explains what it cannot read, and ends, with no window
// and no display. No arguments, or only Qt's options, open the window: the
// application object with its icon, the one main window, and the event loop
// until that window is closed; with no display to open it on, one line says
// so instead. In both faces the audio libraries' own messages on standard
// error are held back unless --verbose asks for them. Before all that, the
// standard descriptors are made sure to be open.

#include <QString>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "app/CommandLineEntry.h"
#include "cli/CommandLineFace.h"
#include "app/DisplayCheck.h"
#include "library/LibraryChatter.h"
#include "app/ProcessGuard.h"
#include "app/Startup.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace tandemo;

namespace {

#ifndef _WIN32
// Qt's own messages still reach the real standard error while the audio
// libraries' are held.
void ToRealStandardError(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    const QByteArray Line = qFormatLogMessage(Type, Context, Text).toLocal8Bit() + '\n';
    (void)!write(RealStandardError(), Line.constData(), std::size_t(Line.size()));
}
#endif

} // namespace

int main(int argc, char* argv[])
{
    // Before anything can load an audio library.
    GuardProcess();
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
#ifndef _WIN32
    if (!WindowVerbose(Arguments) && HoldLibraryChatter())
        qInstallMessageHandler(ToRealStandardError);
#endif
    return RunTandemo(argc, argv);
}
