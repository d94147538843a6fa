// SPDX-License-Identifier: MIT

#include "CommandLine.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace tandemo {

namespace {

std::optional<TCommandKind> CommandOf(std::string_view Word)
{
    if (Word == "--list")
        return TCommandKind::List;
    if (Word == "--check")
        return TCommandKind::Check;
    if (Word == "--help")
        return TCommandKind::Help;
    if (Word == "--version")
        return TCommandKind::Version;
    return std::nullopt;
}

std::optional<double> SecondsOf(const std::string& Text)
{
    double Value = 0.0;
    const char* End = Text.data() + Text.size();
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
    if (Text.empty() || Error != std::errc() || Stop != End || !std::isfinite(Value))
        return std::nullopt;
    return Value;
}

} // namespace

bool IsCommandLine(int Argc, const char* const* Argv)
{
    return Argc > 1 && Argv[1] != nullptr && CommandOf(Argv[1]).has_value();
}

std::variant<TCommand, std::string> ParseCommandLine(const std::vector<std::string>& Arguments)
{
    if (Arguments.empty() || !CommandOf(Arguments[0]))
        return std::string("the first argument must be --list, --check, --help or --version");
    TCommand Command;
    Command.Kind = *CommandOf(Arguments[0]);
    bool SecondsGiven = false;

    for (std::size_t I = 1; I < Arguments.size(); ++I) {
        // "--name value" and "--name=value" both serve.
        std::string Name = Arguments[I];
        std::optional<std::string> Inline;
        if (const std::size_t Equals = Name.find('=');
            Name.rfind("--", 0) == 0 && Equals != std::string::npos) {
            Inline = Name.substr(Equals + 1);
            Name.resize(Equals);
        }
        const bool TakesValue =
            Name == "--host-api" || Name == "--input" || Name == "--output" || Name == "--seconds";
        const bool IsFlag = Name == "--json" || Name == "--loopback" || Name == "--exact";
        if (!TakesValue && !IsFlag)
            return "unknown argument '" + Arguments[I] + "'";
        if (IsFlag && Inline)
            return Name + " takes no value";
        if (IsFlag && Name != "--json" && Command.Kind != TCommandKind::Check)
            return Name + " belongs to --check";
        if (TakesValue && Command.Kind != TCommandKind::Check)
            return Name + " belongs to --check";
        if (Name == "--json" && Command.Kind != TCommandKind::List &&
            Command.Kind != TCommandKind::Check)
            return "--json belongs to --list and --check";

        std::string Value;
        if (TakesValue) {
            if (Inline) {
                Value = *Inline;
            } else if (I + 1 < Arguments.size()) {
                Value = Arguments[++I];
            } else {
                return Name + " needs a value";
            }
            if (Value.empty())
                return Name + " needs a value";
        }

        std::optional<std::string>* Slot = nullptr;
        if (Name == "--json") {
            Command.Json = true;
        } else if (Name == "--loopback") {
            Command.Loopback = true;
        } else if (Name == "--exact") {
            Command.Exact = true;
        } else if (Name == "--seconds") {
            const std::optional<double> Seconds = SecondsOf(Value);
            if (!Seconds || *Seconds <= 0.0 || *Seconds > MaxSeconds)
                return "--seconds needs a number of seconds above 0 and at most 3600, not '" +
                       Value + "'";
            if (SecondsGiven)
                return "--seconds is given twice";
            SecondsGiven = true;
            Command.Seconds = *Seconds;
        } else {
            Slot = Name == "--host-api" ? &Command.HostApi
                   : Name == "--input"  ? &Command.Input
                                        : &Command.Output;
        }
        if (Slot != nullptr) {
            if (Slot->has_value())
                return Name + " is given twice";
            *Slot = Value;
        }
    }
    if (Command.Exact && !Command.Loopback)
        return "--exact needs --loopback";
    return Command;
}

std::string HelpText()
{
    return "Usage: tandemo                 open the window\n"
           "       tandemo --list [--json]\n"
           "       tandemo --check [--host-api API] [--input DEVICE] [--output DEVICE]\n"
           "                       [--seconds S] [--loopback [--exact]] [--json]\n"
           "       tandemo --help | --version\n"
           "\n"
           "Tests full-duplex audio through PortAudio without a display.\n"
           "\n"
           "  --list          every host API and device: index, name, channels,\n"
           "                  default sample rate and low latencies\n"
           "  --check         runs the four stream configurations of the window's Test\n"
           "                  (2 in, 2 out, 64 frames, 44100 Hz, 32-bit float, every\n"
           "                  interleaved/non-interleaved layout), each for S seconds,\n"
           "                  copying input to output, and reports each: result,\n"
           "                  latencies, callbacks, status flags, stream clock\n"
           "  --host-api API  a host API index or name (default: PortAudio's default)\n"
           "  --input DEVICE  a device index or name: the exact name, else a part of it\n"
           "  --output DEVICE that matches one device only, in any case (default: the\n"
           "                  host API's default input and output devices)\n"
           "  --seconds S     how long each configuration runs (default 2, at most 3600)\n"
           "  --loopback      for a path where the output comes back to the input: plays\n"
           "                  noise at -20 dBFS, different on each channel, instead of\n"
           "                  the copy, and measures the delay, level, lost and inserted\n"
           "                  frames and swapped or missing channels\n"
           "  --exact         with --loopback: plays FULL-SCALE sample patterns and\n"
           "                  requires them back bit for bit; for digital and virtual\n"
           "                  loops only, never for speakers or headphones\n"
           "  --json          one JSON document instead of text\n"
           "\n"
           "Exit status: 0 when every configuration ran (and with --loopback the signal\n"
           "came back as required), 1 when not, with the reason on the last line,\n"
           "2 for bad arguments or an unknown device.\n";
}

} // namespace tandemo
