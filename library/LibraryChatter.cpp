// SPDX-License-Identifier: MIT

#include "library/LibraryChatter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tandemo {

namespace {

[[maybe_unused]] int HeldFile = -1;
int RealError = 2;

#ifndef _WIN32
// On a crash (an assertion in the library, a bad access) the held lines
// are often its only explanation: they go to the real standard error
// before the signal does what it would have done. Only calls that are safe
// in a signal handler.
void ShowHeldAndDie(int Signal)
{
    char Buffer[4096];
    const char Heading[] = "tandemo: the audio libraries said before the end:\n";
    (void)!write(RealError, Heading, sizeof Heading - 1);
    off_t Offset = 0;
    for (;;) {
        const ssize_t Read = pread(HeldFile, Buffer, sizeof Buffer, Offset);
        if (Read <= 0)
            break;
        (void)!write(RealError, Buffer, std::size_t(Read));
        Offset += Read;
    }
    dup2(RealError, 2);
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
}
#endif

bool Contains(std::string_view Line, std::string_view Part)
{
    return Line.find(Part) != std::string_view::npos;
}

// Lines the libraries write on every machine while they walk their lists
// of configurations and devices: about what is absent, not about a fault.
bool IsRoutine(std::string_view Line)
{
    static constexpr std::array<std::string_view, 12> Parts = {
        "JackShmReadWritePtr",
        "Unknown PCM",
        "_snd_config_evaluate",
        "snd_config_expand",
        "error evaluating",
        "Invalid field card",
        "Invalid card",
        "Cannot get card index",
        "is only for playback",
        "Cannot connect to server request channel",
        "Cannot open device /dev/dsp",
        "(_snd_pcm_usb_stream_open)",
    };
    if (Line.find_first_not_of(" \t\r") == std::string_view::npos)
        return true;
    return std::any_of(Parts.begin(), Parts.end(),
                       [&](std::string_view Part) { return Contains(Line, Part); });
}

} // namespace

bool HoldLibraryChatter()
{
#ifdef _WIN32
    return false;
#else
    if (HeldFile >= 0)
        return true;
    std::FILE* File = std::tmpfile();
    if (File == nullptr)
        return false;
    const int Held = dup(fileno(File));
    std::fclose(File);
    const int Real = Held >= 0 ? fcntl(2, F_DUPFD_CLOEXEC, 3) : -1;
    if (Real < 0 || dup2(Held, 2) < 0) {
        if (Held >= 0)
            close(Held);
        if (Real >= 0)
            close(Real);
        return false;
    }
    fcntl(Held, F_SETFD, FD_CLOEXEC);
    HeldFile = Held;
    RealError = Real;
    for (const int Signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(Signal, ShowHeldAndDie);
    return true;
#endif
}

int RealStandardError()
{
    return RealError;
}

std::vector<std::string> HeldChatter()
{
    std::vector<std::string> Lines;
#ifndef _WIN32
    if (HeldFile < 0)
        return Lines;
    std::fflush(stderr);
    std::string Text;
    char Buffer[4096];
    off_t Offset = 0;
    for (ssize_t Read; (Read = pread(HeldFile, Buffer, sizeof Buffer, Offset)) > 0; Offset += Read)
        Text.append(Buffer, std::size_t(Read));
    std::size_t Start = 0;
    while (Start < Text.size()) {
        const std::size_t End = std::min(Text.find('\n', Start), Text.size());
        Lines.push_back(Text.substr(Start, End - Start));
        Start = End + 1;
    }
#endif
    return Lines;
}

std::vector<std::string> TellingLines(const std::vector<std::string>& Lines, std::size_t Max)
{
    // The latest occurrence of each line counts: what was said last is
    // nearest the failure.
    std::vector<std::string> Telling;
    for (auto Line = Lines.rbegin(); Line != Lines.rend() && Telling.size() < Max; ++Line) {
        std::string Text = *Line;
        while (!Text.empty() && (Text.back() == '\r' || Text.back() == ' '))
            Text.pop_back();
        if (!IsRoutine(Text) && std::find(Telling.begin(), Telling.end(), Text) == Telling.end())
            Telling.push_back(Text);
    }
    std::reverse(Telling.begin(), Telling.end());
    return Telling;
}

std::vector<std::string> TellingChatter(std::size_t Max)
{
    return TellingLines(HeldChatter(), Max);
}

std::vector<std::string> ChatterCauses(const std::vector<std::string>& Lines)
{
    struct TCause {
        std::string_view Sign;
        std::string_view Sentence;
    };
    static constexpr std::array<TCause, 3> Causes = {{
        {"jack server is not running",
         "no JACK server is running, so there is no JACK host API (start one with jackd, "
         "or on PipeWire run the program under pw-jack)"},
        {"cannot find card", "ALSA finds no sound card (aplay -l lists none)"},
        {"PulseAudio: Unable to connect",
         "no PulseAudio or PipeWire server of this user answers, so ALSA's pulse, pipewire and "
         "default devices are missing"},
    }};
    std::vector<std::string> Found;
    for (const TCause& Cause : Causes)
        if (std::any_of(Lines.begin(), Lines.end(),
                        [&](const std::string& Line) { return Contains(Line, Cause.Sign); }))
            Found.emplace_back(Cause.Sentence);
    return Found;
}

} // namespace tandemo
