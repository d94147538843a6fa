// SPDX-License-Identifier: MIT

#include "cli/CommandLine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>
#include <string_view>

#include "run/SetUpProbe.h"
#include "loopback/LoopRecorder.h"
#include "run/Verdict.h"
#include "text/Number.h"

namespace tandemo {

namespace {

std::optional<TCommandKind> CommandOf(std::string_view Word)
{
    if (Word == "--list")
        return TCommandKind::List;
    if (Word == "--check" || Word == "--sweep")
        return TCommandKind::Check;
    if (Word == "--help" || Word == "-h")
        return TCommandKind::Help;
    if (Word == "--version" || Word == "-V")
        return TCommandKind::Version;
    return std::nullopt;
}

constexpr std::array<std::string_view, 5> Commands = {"--list", "--check", "--sweep", "--help",
                                                      "--version"};
constexpr std::array<std::string_view, 11> ValueOptions = {
    "--host-api", "--input",    "--output", "--seconds", "--plot",  "--rate",
    "--frames",   "--channels", "--format", "--latency", "--layout"};
constexpr std::array<std::string_view, 6> Flags = {"--json",  "--verbose", "--loopback",
                                                   "--exact", "--quiet",   "--formats"};

template <std::size_t N>
bool IsOneOf(std::string_view Word, const std::array<std::string_view, N>& Set)
{
    return std::find(Set.begin(), Set.end(), Word) != Set.end();
}

// Qt's own options, which the window face leaves to Qt: those that take a
// value and those that do not. Qt reads them with one dash or two.
constexpr std::array<std::string_view, 13> QtValueOptions = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "name",          "style",
    "stylesheet"};
constexpr std::array<std::string_view, 5> QtFlags = {"reverse", "nograb", "dograb", "sync",
                                                     "widgetcount"};

std::string_view QtName(std::string_view Word)
{
    if (Word.rfind("--", 0) == 0)
        return Word.substr(2);
    if (Word.rfind('-', 0) == 0)
        return Word.substr(1);
    return {};
}

// The option without its dashes and value, in lower case, as a slip might
// have spelled it.
std::string Bare(std::string_view Word)
{
    while (!Word.empty() && Word.front() == '-')
        Word.remove_prefix(1);
    Word = Word.substr(0, Word.find('='));
    std::string Text(Word);
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char C) { return char(std::tolower(C)); });
    return Text;
}

// Edits (insert, delete, change, swap of neighbours) that turn A into B.
std::size_t Distance(std::string_view A, std::string_view B)
{
    std::vector<std::vector<std::size_t>> D(A.size() + 1, std::vector<std::size_t>(B.size() + 1));
    for (std::size_t I = 0; I <= A.size(); ++I)
        D[I][0] = I;
    for (std::size_t J = 0; J <= B.size(); ++J)
        D[0][J] = J;
    for (std::size_t I = 1; I <= A.size(); ++I)
        for (std::size_t J = 1; J <= B.size(); ++J) {
            D[I][J] = std::min({D[I - 1][J] + 1, D[I][J - 1] + 1,
                                D[I - 1][J - 1] + (A[I - 1] == B[J - 1] ? 0 : 1)});
            if (I > 1 && J > 1 && A[I - 1] == B[J - 2] && A[I - 2] == B[J - 1])
                D[I][J] = std::min(D[I][J], D[I - 2][J - 2] + 1);
        }
    return D[A.size()][B.size()];
}

// Our option closest to Word, when one is close enough to be what was meant.
std::optional<std::string_view> CloseMatch(std::string_view Word)
{
    const std::string Typed = Bare(Word);
    if (Typed.empty())
        return std::nullopt;
    std::optional<std::string_view> Best;
    std::size_t BestDistance = 0;
    auto Consider = [&](std::string_view Option) {
        const std::string_view Name = Option.substr(2);
        std::size_t Edits = Distance(Typed, Name);
        // A start of three letters or more names the option too ("--host").
        if (Typed.size() >= 3 && Name.rfind(Typed, 0) == 0)
            Edits = std::min<std::size_t>(Edits, 1);
        const std::size_t Allowed = Name.size() <= 4 ? 1 : 2;
        if (Edits <= Allowed && (!Best || Edits < BestDistance)) {
            Best = Option;
            BestDistance = Edits;
        }
    };
    for (std::string_view Option : Commands)
        Consider(Option);
    for (std::string_view Option : ValueOptions)
        Consider(Option);
    for (std::string_view Option : Flags)
        Consider(Option);
    return Best;
}

std::string Unknown(const std::string& Word)
{
    std::string Text =
        (Word.rfind('-', 0) == 0 ? "unknown option '" : "unexpected argument '") + Word + "'";
    if (const auto Match = CloseMatch(Word); Match && *Match != Word)
        Text += "; did you mean " + std::string(*Match) + "?";
    return Text;
}

// Why arguments that do not start with a command cannot be read.
std::string WithoutCommand(const std::vector<std::string>& Arguments)
{
    const std::string& First = Arguments.front();
    for (std::size_t I = 1; I < Arguments.size(); ++I)
        if (CommandOf(Arguments[I])) {
            std::vector<std::string> Ordered{Arguments[I]};
            for (std::size_t J = 0; J < Arguments.size(); ++J)
                if (J != I)
                    Ordered.push_back(Arguments[J]);
            return Arguments[I] + " comes first: tandemo " + Joined(Ordered, " ");
        }
    const std::string Name = First.substr(0, First.find('='));
    if (Name.rfind("--", 0) == 0 && CommandOf(Name))
        return Name + " takes no value";
    if (Name == "--json" || Name == "--verbose")
        return Name + " goes after --list or --check: tandemo --list " + Name;
    if (Name == "--formats")
        return Name + " belongs to --list: tandemo --list " + Joined(Arguments, " ");
    if (IsOneOf(Name, ValueOptions) || IsOneOf(Name, Flags))
        return Name + " belongs to --check: tandemo --check " + Joined(Arguments, " ");
    if (IsOneOf(QtName(First), QtValueOptions))
        return "Qt's " + First + " needs a value";
    return Unknown(First);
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

// Reads the seconds of --seconds; the problem with Value, if any.
std::optional<std::string> ReadSeconds(const std::string& Value, double& Seconds)
{
    const std::optional<double> Read = SecondsOf(Value);
    if (!Read || *Read <= 0.0 || *Read > MaxSeconds)
        return "--seconds needs a number of seconds from " + Short(LeastJudgedSeconds) + " to " +
               Short(MaxSeconds) + ", not '" + Value + "'";
    // A stream's start-up is not judged: a shorter check would pass on what
    // it never looked at.
    if (*Read < LeastJudgedSeconds)
        return "--seconds " + Value + " is too short to judge: the first " + Short(StartupSeconds) +
               " s of each stream are its start-up, and its flags, the audio it carried and a "
               "loop are judged after it; give at least " +
               Short(LeastJudgedSeconds);
    Seconds = *Read;
    return std::nullopt;
}

// The comma-separated items of Value; an empty item stays, to be refused.
std::vector<std::string> Items(const std::string& Value)
{
    std::vector<std::string> Parts;
    std::size_t Start = 0;
    while (true) {
        const std::size_t Comma = Value.find(',', Start);
        Parts.push_back(Value.substr(Start, Comma - Start));
        if (Comma == std::string::npos)
            return Parts;
        Start = Comma + 1;
    }
}

std::optional<std::int32_t> CountOf(const std::string& Text, std::int32_t Least, std::int32_t Most)
{
    std::int32_t Value = 0;
    const char* End = Text.data() + Text.size();
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
    if (Text.empty() || Error != std::errc() || Stop != End || Value < Least || Value > Most)
        return std::nullopt;
    return Value;
}

std::optional<std::string> ReadRates(const std::string& Value, TCommand& Command)
{
    if (Value == "device") {
        Command.Rates = {std::nullopt};
        return std::nullopt;
    }
    for (const std::string& Item : Items(Value)) {
        // Whole hertz: a fraction the library may round away would be
        // reported as a rate the stream never ran at.
        const auto Rate =
            CountOf(Item, std::int32_t(LeastSampleRate), std::int32_t(MostSampleRate));
        if (!Rate)
            return "--rate needs a sample rate in whole Hz from " + Short(LeastSampleRate) +
                   " to " + Short(MostSampleRate) +
                   " (or several, comma-separated, for --sweep), or " +
                   "'device' for the devices' default rate, not '" + Value + "'";
        Command.Rates.push_back(double(*Rate));
    }
    return std::nullopt;
}

std::optional<std::string> ReadFrames(const std::string& Value, TCommand& Command)
{
    for (const std::string& Item : Items(Value)) {
        const auto Frames = CountOf(Item, 1, MostFramesPerBuffer);
        if (!Frames)
            return "--frames needs a number of frames per buffer from 1 to " +
                   std::to_string(MostFramesPerBuffer) +
                   " (or several, comma-separated, for --sweep), not '" + Value + "'";
        Command.Frames.push_back(*Frames);
    }
    return std::nullopt;
}

std::optional<std::string> ReadChannels(const std::string& Value, TStreamChoice& Stream)
{
    const std::vector<std::string> Counts = Items(Value);
    const auto In = CountOf(Counts.front(), 1, MostChannels);
    const auto Out = Counts.size() == 2 ? CountOf(Counts.back(), 1, MostChannels) : In;
    if (Counts.size() > 2 || !In || !Out)
        return "--channels needs IN or IN,OUT, each from 1 to " + std::to_string(MostChannels) +
               ", not '" + Value + "'";
    Stream.InputChannels = *In;
    Stream.OutputChannels = *Out;
    return std::nullopt;
}

std::optional<std::string> ReadLatency(const std::string& Value, TStreamChoice& Stream)
{
    if (Value == "low" || Value == "high") {
        Stream.Latency.Kind = Value == "low" ? TLatencyKind::Low : TLatencyKind::High;
        return std::nullopt;
    }
    const std::optional<double> Seconds = SecondsOf(Value);
    if (!Seconds || *Seconds <= 0.0 || *Seconds > MostLatencySeconds)
        return "--latency needs low, high, or a number of seconds above 0 and at most " +
               Short(MostLatencySeconds) + ", not '" + Value + "'";
    Stream.Latency = {TLatencyKind::Given, *Seconds};
    return std::nullopt;
}

// The layouts by configuration number or by the letters of input and
// output: i interleaved, n non-interleaved ("ii" is configuration 0).
std::optional<std::string> ReadLayouts(const std::string& Value, TStreamChoice& Stream)
{
    const std::size_t Count = TestConfigurations.size();
    unsigned Layouts = 0;
    for (const std::string& Item : Items(Value)) {
        std::size_t Found = Count;
        for (std::size_t N = 0; N < Count; ++N)
            if (Item == LayoutName(int(N)) || Item == std::to_string(N))
                Found = N;
        if (Found == Count)
            return "--layout needs layouts by number (0 to 3) or as ii, in, ni, nn (input "
                   "then output: i interleaved, n non-interleaved), comma-separated, not '" +
                   Value + "'";
        Layouts |= 1u << Found;
    }
    Stream.Layouts = Layouts;
    return std::nullopt;
}

// Reads one option of a stream's set-up; the problem, if any.
std::optional<std::string> ApplySetUp(TCommand& Command, const std::string& Name,
                                      const std::string& Value)
{
    if (Name == "--rate")
        return ReadRates(Value, Command);
    if (Name == "--frames")
        return ReadFrames(Value, Command);
    if (Name == "--channels")
        return ReadChannels(Value, Command.Stream);
    if (Name == "--latency")
        return ReadLatency(Value, Command.Stream);
    if (Name == "--layout") {
        Command.LayoutsGiven = true;
        return ReadLayouts(Value, Command.Stream);
    }
    const std::optional<TSampleFormat> Format = FormatNamed(Value);
    if (!Format)
        return "--format needs float32, int32, int24 or int16, not '" + Value + "'";
    Command.Stream.Format = *Format;
    return std::nullopt;
}

constexpr std::array<std::string_view, 6> SetUpOptions = {"--rate",   "--frames",  "--channels",
                                                          "--format", "--latency", "--layout"};

// What a check's options say together; the problem, if any.
std::optional<std::string> Settle(TCommand& Command)
{
    if (Command.Exact && !Command.Loopback)
        return "--exact needs --loopback";
    if (Command.Plot && !Command.Loopback && !Command.Sweep)
        return "--plot needs --loopback (or --sweep)";
    if (!Command.Sweep && Command.Rates.size() > 1)
        return "--rate names several rates, which only --sweep runs in turn";
    if (!Command.Sweep && Command.Frames.size() > 1)
        return "--frames names several buffer sizes, which only --sweep runs in turn";
    // A loop records every frame it plays; past its length the output would
    // fall silent and the rest go unjudged.
    for (const std::optional<double>& Rate : Command.Rates)
        if (Command.Loopback && Rate && *Rate * Command.Seconds > MostLoopFrames)
            return "--seconds " + Short(Command.Seconds) + " at " + Short(*Rate) +
                   " Hz is longer than a loop records (" +
                   std::to_string(std::int64_t(MostLoopFrames)) + " frames): give at most " +
                   Fixed(std::floor(MostLoopFrames / *Rate), 0);
    if (!Command.Rates.empty())
        Command.Stream.SampleRate = Command.Rates.front();
    if (!Command.Frames.empty())
        Command.Stream.FramesPerBuffer = Command.Frames.front();
    // A sweep runs one layout unless told otherwise: interleaved both ways.
    if (Command.Sweep && !Command.LayoutsGiven)
        Command.Stream.Layouts = 1u;
    return std::nullopt;
}

// Puts one option that belongs to the command, with its value, into
// Command; the problem, if any.
std::optional<std::string> Apply(TCommand& Command, const std::string& Name,
                                 const std::string& Value, bool& SecondsGiven,
                                 std::set<std::string>& SetUpGiven)
{
    if (Name == "--json") {
        Command.Json = true;
    } else if (Name == "--verbose") {
        Command.Verbose = true;
    } else if (Name == "--loopback") {
        Command.Loopback = true;
    } else if (Name == "--exact") {
        Command.Exact = true;
    } else if (Name == "--quiet") {
        Command.Quiet = true;
    } else if (Name == "--formats") {
        Command.Formats = true;
    } else if (Name == "--sweep") {
        Command.Sweep = true;
    } else if (IsOneOf(Name, SetUpOptions)) {
        if (!SetUpGiven.insert(Name).second)
            return Name + " is given twice";
        return ApplySetUp(Command, Name, Value);
    } else if (Name == "--seconds") {
        double Seconds = 0.0;
        if (auto Problem = ReadSeconds(Value, Seconds))
            return Problem;
        if (SecondsGiven)
            return "--seconds is given twice";
        SecondsGiven = true;
        Command.Seconds = Seconds;
    } else {
        std::optional<std::string>& Slot = Name == "--host-api" ? Command.HostApi
                                           : Name == "--input"  ? Command.Input
                                           : Name == "--plot"   ? Command.Plot
                                                                : Command.Output;
        if (Slot.has_value())
            return Name + " is given twice";
        Slot = Value;
    }
    return std::nullopt;
}

} // namespace

TFace FaceFor(const std::vector<std::string>& Arguments)
{
    for (std::size_t I = 0; I < Arguments.size(); ++I) {
        const std::string& Word = Arguments[I];
        if (Word == "--verbose")
            continue;
        const std::string_view Name = QtName(Word);
        const std::string_view Option = Name.substr(0, Name.find('='));
        if (IsOneOf(Name, QtFlags))
            continue;
        // Qt reads a joined value only for its style options (-style=fusion).
        if ((Option == "style" || Option == "stylesheet") && Option != Name)
            continue;
        if (IsOneOf(Name, QtValueOptions) && I + 1 < Arguments.size()) {
            ++I;
            continue;
        }
        if (Name.rfind("qmljsdebugger=", 0) == 0)
            continue;
        return TFace::CommandLine;
    }
    return TFace::Window;
}

bool WindowVerbose(const std::vector<std::string>& Arguments)
{
    return std::find(Arguments.begin(), Arguments.end(), "--verbose") != Arguments.end();
}

std::variant<TCommand, std::string> ParseCommandLine(const std::vector<std::string>& Arguments)
{
    if (Arguments.empty())
        return std::string("no command given");
    if (!CommandOf(Arguments[0]))
        return WithoutCommand(Arguments);
    TCommand Command;
    Command.Kind = *CommandOf(Arguments[0]);
    Command.Sweep = Arguments[0] == "--sweep";
    bool SecondsGiven = false;
    std::set<std::string> SetUpGiven;

    for (std::size_t I = 1; I < Arguments.size(); ++I) {
        // "--name value" and "--name=value" both serve.
        std::string Name = Arguments[I];
        std::optional<std::string> Inline;
        if (const std::size_t Equals = Name.find('=');
            Name.rfind("--", 0) == 0 && Equals != std::string::npos) {
            Inline = Name.substr(Equals + 1);
            Name.resize(Equals);
        }
        // --check --sweep is the sweep, as --sweep alone is.
        const bool SweepOfCheck = Name == "--sweep" && Arguments[0] == "--check";
        if (CommandOf(Name) && !SweepOfCheck)
            return Name + " cannot follow " + Arguments[0] + ": give one command";
        const bool TakesValue = IsOneOf(Name, ValueOptions);
        const bool IsFlag = IsOneOf(Name, Flags) || SweepOfCheck;
        if (!TakesValue && !IsFlag)
            return Unknown(Arguments[I]);
        if (IsFlag && Inline)
            return Name + " takes no value";
        const bool ForListToo = Name == "--json" || Name == "--verbose";
        if (Name == "--formats" && Command.Kind != TCommandKind::List)
            return "--formats belongs to --list";
        if (Command.Kind == TCommandKind::Help || Command.Kind == TCommandKind::Version)
            return Name + (ForListToo ? " belongs to --list and --check" : " belongs to --check");
        if (!ForListToo && Name != "--formats" && Command.Kind != TCommandKind::Check)
            return Name + " belongs to --check";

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

        if (auto Problem = Apply(Command, Name, Value, SecondsGiven, SetUpGiven))
            return *Problem;
    }
    if (auto Problem = Settle(Command))
        return *Problem;
    return Command;
}

std::string UsageText()
{
    return "Usage: tandemo [QT-OPTION]...\n"
           "  or:  tandemo --list [--formats] [--json] [--verbose]\n"
           "  or:  tandemo --check [CHECK-OPTION]... [--json] [--verbose]\n"
           "  or:  tandemo --sweep [CHECK-OPTION]... [--json] [--verbose]\n"
           "  or:  tandemo --help | --version\n";
}

std::string HelpText()
{
    return UsageText() +
           "Tells whether full-duplex audio works through PortAudio. Without options it\n"
           "opens its window (Qt's own options, such as -platform or -style, go to Qt);\n"
           "with --list or --check it answers on standard output without a display.\n"
           "\n"
           "Commands:\n"
           "  --list           list every host API and device: index, name, channels,\n"
           "                   default sample rate and low latencies\n"
           "  --formats        with --list: under each device, which standard rates\n"
           "                   (8000 to 192000 Hz), channel counts and sample formats\n"
           "                   each side takes on its own, within " +
           std::to_string(DeviceProbeBound.count() / 1000) + " s a device and " +
           std::to_string(ListProbeBound.count() / 1000) +
           " s\n                   in all\n"
           "  --check          run the four stream configurations of the window's Test\n"
           "                   (2 in, 2 out, 64 frames, 44100 Hz, 32-bit float, every\n"
           "                   interleaved/non-interleaved layout), or the set-up the\n"
           "                   options below choose, each for S seconds, copying input\n"
           "                   to output, and report each: set-up, result, latencies,\n"
           "                   callbacks, status flags, stream clock\n"
           "  --sweep          run one stream at each buffer size of --frames (default\n"
           "                   every power of two from 16 to 4096) and each rate of\n"
           "                   --rate (default 44100), each for S seconds, on layout ii\n"
           "                   unless --layout names others, and find the lowest buffer\n"
           "                   that ran clean; a row per step as it ends: callbacks,\n"
           "                   glitches, callback interval, CPU load, the latency the\n"
           "                   library reports and, with --loopback, the one measured;\n"
           "                   with --plot FILE, latency and glitches against the\n"
           "                   buffer size as SVG\n"
           "\n"
           "Check options:\n"
           "  --host-api API   a host API index or name (default: PortAudio's default)\n"
           "  --input DEVICE   the input device: an index or a name, the exact name or\n"
           "                   else a part of one name only, in any case (default: the\n"
           "                   host API's default input device)\n"
           "  --output DEVICE  the output device, chosen the same way\n"
           "  --rate HZ        the sample rate in whole Hz (default 44100, from " +
           Short(LeastSampleRate) + " to " + Short(MostSampleRate) +
           "),\n"
           "                   or 'device' for the input device's default rate; with\n"
           "                   --sweep several, comma-separated\n"
           "  --frames N       frames per buffer (default 64, at most " +
           std::to_string(MostFramesPerBuffer) +
           "); with --sweep\n"
           "                   several, comma-separated\n"
           "  --channels IN[,OUT]\n"
           "                   input and output channels (default 2,2; OUT is IN when\n"
           "                   left out, each at most " +
           std::to_string(MostChannels) +
           "); an output beyond the inputs\n"
           "                   carries a copy of the last input\n"
           "  --format F       the sample format of both sides: float32 (default),\n"
           "                   int32, int24 or int16\n"
           "  --latency L      the latency each side suggests: low (default) or high,\n"
           "                   each device's default, or SECONDS for both (at most " +
           Short(MostLatencySeconds) +
           ")\n"
           "  --layout L[,L]   the layouts that run, by configuration number 0 to 3 or\n"
           "                   as ii, in, ni, nn (input then output, i interleaved, n\n"
           "                   non-interleaved); default all four\n"
           "  --seconds S      how long each configuration runs (default 2, at least " +
           Short(LeastJudgedSeconds) + ",\n                   at most " + Short(MaxSeconds) +
           "): the first " + Short(StartupSeconds) +
           " s of a stream are its\n"
           "                   start-up, which is not judged, and the " +
           Short(JudgedSeconds) +
           " s after it\n"
           "                   are the least that judges its status flags, the audio\n"
           "                   it carried and a loop\n"
           "  --loopback       for a path where the output comes back to the input: play\n"
           "                   noise at -20 dBFS, different on each channel, instead of\n"
           "                   the copy, and measure the delay, level, lost and inserted\n"
           "                   frames and swapped or missing channels\n"
           "  --exact          with --loopback: play FULL-SCALE sample patterns and\n"
           "                   require them back bit for bit; for digital and virtual\n"
           "                   loops only, never for speakers or headphones\n"
           "  --plot FILE      with --loopback: draw each configuration's delay and level\n"
           "                   over time, with its dropouts, insertions and drift, into\n"
           "                   FILE as SVG (- for standard output, the text report then\n"
           "                   on standard error)\n"
           "\n"
           "Other options:\n"
           "  --quiet          no progress line: on a terminal, standard error shows one\n"
           "                   line, redrawn in place, with the step or configuration\n"
           "                   that runs, with --loopback the delay found and frames\n"
           "                   lost so far, the time left, and the callbacks and\n"
           "                   glitches so far (never on a pipe or a file)\n"
           "  --json           one JSON document instead of text\n"
           "  --verbose        show the audio libraries' own messages on standard error;\n"
           "                   without it they are kept back, and shown only with a\n"
           "                   failure they explain\n"
           "  -h, --help       show this help and end\n"
           "  -V, --version    show the versions of Tandemo and PortAudio and end\n"
           "\n"
           "Exit status:\n"
           "  0  every configuration worked (and with --loopback the signal came back as\n"
           "     required)\n"
           "  1  a configuration failed, the audio library could not start, or the\n"
           "     report or the plot could not be written; the last line says why\n"
           "  2  bad arguments, an unknown or ambiguous host API or device, an input\n"
           "     and an output of two host APIs, a plot file that cannot be opened, or\n"
           "     no display for the window\n"
           "  129, 130, 143  SIGHUP, SIGINT or SIGTERM ended the check; what ran is\n"
           "     reported, the interrupted configuration marked\n"
           "  A sweep ends with 0 when at least one step ran clean, 1 when none did.\n"
           "\n"
           "Examples:\n"
           "  $ tandemo --list\n"
           "  $ tandemo --check --host-api JACK --seconds 1\n"
           "  $ tandemo --check --host-api ALSA --input pipewire --output pipewire\n"
           "  $ tandemo --check --rate 48000 --frames 128 --channels 1,2 --format int16\n"
           "  $ tandemo --check --loopback --json\n"
           "  $ tandemo --sweep --host-api JACK --rate 48000 --frames 64,128,256 --loopback\n";
}

} // namespace tandemo
