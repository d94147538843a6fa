// SPDX-License-Identifier: MIT

#include "library/ChatterLines.h"

#include <algorithm>
#include <array>

namespace tandemo {

namespace {

// Judges the audio libraries' messages by fixed pieces of text, with case counting. TellingLines
// drops routine lines and repeats, LinesOfHost drops lines marked as another host API's, and
// ChatterCauses turns known signs into sentences for the user. The three do not call one another
// and keep no state, so a caller may combine them in the order it needs.
bool Contains(std::string_view Line, std::string_view Part)
{
    return Line.find(Part) != std::string_view::npos;
}

bool StartsWith(std::string_view Line, std::string_view Start)
{
    // For a line shorter than Start, substr gives the whole line, which then compares unequal.
    return Line.substr(0, Start.size()) == Start;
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
    // Empty and blank lines count as routine too, so they never take up one of the places in
    // TellingLines.
    if (Line.find_first_not_of(" \t\r") == std::string_view::npos)
        return true;
    return std::any_of(Parts.begin(), Parts.end(),
                       [&](std::string_view Part) { return Contains(Line, Part); });
}

enum class THost { Unknown, Alsa, Jack, Oss };

THost HostOfLine(std::string_view Line)
{
    // The first match decides, so a line that begins with "ALSA lib" belongs to ALSA even if it
    // also holds another mark.
    if (StartsWith(Line, "ALSA lib") || Contains(Line, "hostapi/alsa/"))
        return THost::Alsa;
    if (Contains(Line, "hostapi/oss/"))
        return THost::Oss;
    // These must open the line; the source folders may stand anywhere in it.
    static constexpr std::array<std::string_view, 6> JackStarts = {
        "Jack",           "jack server",          "Cannot connect to server", "Cannot read socket",
        "CheckRes error", "Could not read result"};
    if (Contains(Line, "hostapi/jack/") ||
        std::any_of(JackStarts.begin(), JackStarts.end(),
                    [&](std::string_view Start) { return StartsWith(Line, Start); }))
        return THost::Jack;
    return THost::Unknown;
}

THost HostNamed(std::string_view HostApi)
{
    // The mark may stand anywhere in the name, so "JACK Audio Connection Kit" is recognised.
    if (Contains(HostApi, "ALSA"))
        return THost::Alsa;
    if (Contains(HostApi, "JACK"))
        return THost::Jack;
    if (Contains(HostApi, "OSS"))
        return THost::Oss;
    return THost::Unknown;
}

} // namespace

std::vector<std::string> TellingLines(const std::vector<std::string>& Lines, std::size_t Max)
{
    // The latest occurrence of each line counts: what was said last is
    // nearest the failure.
    std::vector<std::string> Telling;
    // Walking backwards makes the latest occurrence the one that is kept, and stopping at Max
    // drops the oldest lines. With a, b, a and Max 2 it collects a, b, and the reversal at the end
    // returns b, a.
    for (auto Line = Lines.rbegin(); Line != Lines.rend() && Telling.size() < Max; ++Line) {
        std::string Text = *Line;
        // Trimmed before the comparison, so that lines differing only in a trailing return or
        // space count as one.
        while (!Text.empty() && (Text.back() == '\r' || Text.back() == ' '))
            Text.pop_back();
        if (!IsRoutine(Text) && std::find(Telling.begin(), Telling.end(), Text) == Telling.end())
            Telling.push_back(Text);
    }
    std::reverse(Telling.begin(), Telling.end());
    return Telling;
}

std::vector<std::string> LinesOfHost(const std::vector<std::string>& Lines,
                                     std::string_view HostApi)
{
    const THost Host = HostNamed(HostApi);
    // With no marks to tell by, dropping lines could lose the one that matters.
    if (Host == THost::Unknown)
        return Lines;
    std::vector<std::string> Kept;
    for (const std::string& Line : Lines) {
        const THost Of = HostOfLine(Line);
        if (Of == THost::Unknown || Of == Host)
            Kept.push_back(Line);
    }
    return Kept;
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
    // The sentences come in the order of the table, not of the messages, and each at most once
    // however often its sign appears.
    for (const TCause& Cause : Causes)
        if (std::any_of(Lines.begin(), Lines.end(),
                        [&](const std::string& Line) { return Contains(Line, Cause.Sign); }))
            Found.emplace_back(Cause.Sentence);
    return Found;
}

} // namespace tandemo
