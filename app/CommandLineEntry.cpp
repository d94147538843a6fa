// SPDX-License-Identifier: MIT

#include "app/CommandLineEntry.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/ChatterReport.h"
#include "cli/CommandLine.h"
#include "cli/CommandLineFace.h"
#include "cli/DescriptorOutput.h"
#include "library/Interruption.h"
#include "library/LibraryChatter.h"

#ifndef _WIN32
#include <ext/stdio_filebuf.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#include <windows.h>
#include <ext/stdio_filebuf.h>
// CommandLineToArgvW
#include <shellapi.h>

namespace {

// Sends Stream, and Out that writes through it, to the attached console.
// Wine's C library cannot reopen a standard stream that had no handle at
// start, which is how a window program started from a console prompt
// begins; then Out writes to a console stream of its own instead.
void WriteToConsole(FILE* Stream, std::ostream& Out)
{
    if (std::freopen("CONOUT$", "w", Stream) == nullptr) {
        FILE* Console = std::fopen("CONOUT$", "w");
        if (Console == nullptr)
            return;
        // Kept to the end of the program, as the stream it stands in for.
        Out.rdbuf(new __gnu_cxx::stdio_filebuf<char>(Console, std::ios::out));
    }
    Out.clear();
}

// tandemo.exe is built for the window: Windows gives it no console, and
// its standard output goes nowhere unless the caller redirected it. Started
// from a console for the command-line face, it writes to that console; what
// the caller redirected (a file, a pipe) stays redirected.
void UseParentConsole()
{
    const auto Redirected = [](DWORD Which) {
        const HANDLE Handle = GetStdHandle(Which);
        return Handle != nullptr && Handle != INVALID_HANDLE_VALUE &&
               GetFileType(Handle) != FILE_TYPE_UNKNOWN;
    };
    const bool OutRedirected = Redirected(STD_OUTPUT_HANDLE);
    const bool ErrRedirected = Redirected(STD_ERROR_HANDLE);
    // Fails for tandemo.com, which has its console already.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!OutRedirected)
            WriteToConsole(stdout, std::cout);
        if (!ErrRedirected)
            WriteToConsole(stderr, std::cerr);
    }
    // The program's text is UTF-8.
    SetConsoleOutputCP(CP_UTF8);
}

// The arguments as UTF-8: main's are in the ANSI code page, which cannot
// hold every device name.
std::vector<std::string> Utf8Arguments()
{
    std::vector<std::string> Arguments;
    int Count = 0;
    LPWSTR* Words = CommandLineToArgvW(GetCommandLineW(), &Count);
    for (int I = 1; Words != nullptr && I < Count; ++I) {
        const int Bytes =
            WideCharToMultiByte(CP_UTF8, 0, Words[I], -1, nullptr, 0, nullptr, nullptr);
        std::string Word(std::size_t(Bytes > 0 ? Bytes : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, Words[I], -1, Word.data(), Bytes, nullptr, nullptr);
        Word.resize(Word.size() - 1);
        Arguments.push_back(Word);
    }
    LocalFree(Words);
    return Arguments;
}

} // namespace
#endif

using namespace tandemo;

int RunCommandLineEntry([[maybe_unused]] int Argc, [[maybe_unused]] char* Argv[])
{
#ifdef _WIN32
    UseParentConsole();
    const std::vector<std::string> Arguments = Utf8Arguments();
#else
    const std::vector<std::string> Arguments(Argv + 1, Argv + Argc);
#endif
    // Arguments it cannot read get one line that says why, then the usage;
    // with --json among them, standard output gets the error as JSON.
    const auto Parsed = ParseCommandLine(Arguments);
    if (const auto* Problem = std::get_if<std::string>(&Parsed)) {
        std::cerr << "tandemo: " << *Problem << '\n'
                  << UsageText() << "Try 'tandemo --help' for more.\n";
        if (AsksForJson(Arguments))
            WriteErrorJson("usage", *Problem, std::cout);
        std::cout.flush();
        return ExitUsage;
    }
    CatchInterruptions();
    // The audio libraries' messages are held back unless asked for; the
    // program's own complaints go to the real standard error.
    std::ostream* Err = &std::cerr;
    std::ostream* Out = &std::cout;
#ifndef _WIN32
    std::optional<__gnu_cxx::stdio_filebuf<char>> RealErrBuffer;
    std::optional<std::ostream> RealErr;
    if (!std::get<TCommand>(Parsed).Verbose && HoldLibraryChatter()) {
        RealErrBuffer.emplace(dup(RealStandardError()), std::ios::out);
        RealErr.emplace(&*RealErrBuffer);
        Err = &*RealErr;
    }
    // Standard output through a buffer that keeps why a write failed.
    TDescriptorBuffer OutBuffer(1);
    std::ostream DescriptorOut(&OutBuffer);
    Out = &DescriptorOut;
#endif
    TFaceResult Result = RunCommandLine(Arguments, *Out, *Err);
    WriteChatterText(Result, *Err);
    // The help and the version, which need no library, are checked here;
    // a failed report was already named.
    if (!Out->flush() && Result.ExitCode == ExitPassed) {
        *Err << "tandemo: cannot write to standard output: " << OutputFailure(*Out) << '\n';
        Result.ExitCode = ExitFailed;
    }
    Err->flush();
    // A library call that never returned still holds a thread and the
    // library's locks, and a library whose server went away may fail in its
    // own clean-up: leave without running anything that could.
    if (Result.EndAtOnce)
        std::_Exit(Result.ExitCode);
    return Result.ExitCode;
}
