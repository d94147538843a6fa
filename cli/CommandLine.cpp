// SPDX-License-Identifier: MIT

#include "cli/CommandLine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <set>
#include <string_view>

#include "cli/SetUpOptions.h"
#include "loopback/LoopRecorder.h"
#include "run/Verdict.h"
#include "text/Number.h"

namespace tandemo {

namespace {

// Decides whether the arguments call for the window or the command line, and turns a command line
// into a TCommand or a message that says what is wrong. ParseCommandLine takes the first word as
// the command, then reads the rest from left to right: it splits off a joined value, checks that
// the option suits the command, and hands it to Apply. Settle comes last and judges the options
// together. The helpers return a problem as an optional text, empty when all is well, and the
// first problem ends the reading. The tables of names serve both the parser and the suggestions
// for misspelled options.
std::optional<TCommandKind> CommandOf(std::string_view Word)
{
    if (Word == "--list")
        return TCommandKind::List;
    // Both words give the same kind; what tells a sweep from a check is the Sweep flag, which the
    // parser sets on its own.
    if (Word == "--check" || Word == "--sweep")
        return TCommandKind::Check;
    if (Word == "--help" || Word == "-h")
        return TCommandKind::Help;
    if (Word == "--version" || Word == "-V")
        return TCommandKind::Version;
    return std::nullopt;
}

// Only the suggestions read this table. CloseMatch cuts two characters off each entry, so entries
// need two dashes, and -h and -V have no place here.
constexpr std::array<std::string_view, 5> Commands = {"--list", "--check", "--sweep", "--help",
                                                      "--version"};
// A new name here also needs a branch in Apply or must be known to IsSetUpOption; otherwise Apply
// would store its value as the output device.
constexpr std::array<std::string_view, 11> ValueOptions = {
    "--host-api", "--input",    "--output", "--seconds", "--plot",  "--rate",
    "--frames",   "--channels", "--format", "--latency", "--layout"};
// --sweep is missing because it is a command; the parser lets it through after --check by a test
// of its own.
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
    // Two dashes are tried first, since cutting one from "--style" would leave "-style". A word
    // without a dash gives an empty name, which is in neither Qt table. The result points into
    // Word and must not outlive it.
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
    // tolower is undefined for negative values other than EOF, which a plain char may hold for
    // letters outside ASCII, hence the unsigned char.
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
    // Nothing is left of a word such as "--", so there is nothing to compare.
    if (Typed.empty())
        return std::nullopt;
    std::optional<std::string_view> Best;
    std::size_t BestDistance = 0;
    auto Consider = [&](std::string_view Option) {
        const std::string_view Name = Option.substr(2);
        // "host" is 4 edits from "host-api", too many for a match; the rule for starts below
        // brings that down to 1.
        std::size_t Edits = Distance(Typed, Name);
        // A start of three letters or more names the option too ("--host").
        if (Typed.size() >= 3 && Name.rfind(Typed, 0) == 0)
            Edits = std::min<std::size_t>(Edits, 1);
        // Two edits in a name of four letters would change half of it, so short names allow one.
        const std::size_t Allowed = Name.size() <= 4 ? 1 : 2;
        // The comparison is strict, so on a tie the option considered first stays. "form" begins
        // both "format" and "formats" at 1 edit each, and --format wins because ValueOptions comes
        // before Flags.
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
    // The second test keeps the message from suggesting the very word that was typed.
    if (const auto Match = CloseMatch(Word); Match && *Match != Word)
        Text += "; did you mean " + std::string(*Match) + "?";
    return Text;
}

// Why arguments that do not start with a command cannot be read.
std::string WithoutCommand(const std::vector<std::string>& Arguments)
{
    const std::string& First = Arguments.front();
    // Looks for a command further on and shows the same words with it in front: "--json --list" is
    // answered with "tandemo --list --json". The search starts at 1 because the caller has found
    // that the first word is no command.
    for (std::size_t I = 1; I < Arguments.size(); ++I)
        if (CommandOf(Arguments[I])) {
            std::vector<std::string> Ordered{Arguments[I]};
            for (std::size_t J = 0; J < Arguments.size(); ++J)
                if (J != I)
                    Ordered.push_back(Arguments[J]);
            return Arguments[I] + " comes first: tandemo " + Joined(Ordered, " ");
        }
    // The first word as a whole is no command, so if its part before "=" is one, as in "--list=3",
    // the value is what is wrong.
    const std::string Name = First.substr(0, First.find('='));
    if (Name.rfind("--", 0) == 0 && CommandOf(Name))
        return Name + " takes no value";
    if (Name == "--json" || Name == "--verbose")
        return Name + " goes after --list or --check: tandemo --list " + Name;
    if (Name == "--formats")
        return Name + " belongs to --list: tandemo --list " + Joined(Arguments, " ");
    if (IsOneOf(Name, ValueOptions) || IsOneOf(Name, Flags))
        return Name + " belongs to --check: tandemo --check " + Joined(Arguments, " ");
    // FaceFor sends a Qt option here when it takes a value and is the last word.
    if (IsOneOf(QtName(First), QtValueOptions))
        return "Qt's " + First + " needs a value";
    return Unknown(First);
}

// Reads the seconds of --seconds; the problem with Value, if any.
std::optional<std::string> ReadSeconds(const std::string& Value, double& Seconds)
{
    const std::optional<double> Read = SecondsOf(Value);
    // Covers what cannot be read, zero, negative numbers and more than MaxSeconds. A positive
    // number that is merely too short passes on to the longer explanation below.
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
    // Written only once the value has passed, so a refused one leaves the caller's variable alone.
    Seconds = *Read;
    return std::nullopt;
}

// What a check's options say together; the problem, if any.
std::optional<std::string> Settle(TCommand& Command)
{
    // These tests wait until all options are read, so their order does not matter: --exact may
    // stand before --loopback.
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
    // For a check this first entry is the only one, since several were refused above. Without
    // --rate the stream keeps the value it had.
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
    // Flags ignore Value and only set a bool, so giving one twice changes nothing; the options
    // with a value refuse a repeat.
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
    } else if (IsSetUpOption(Name)) {
        // insert reports false for a name already in the set, so a second use is refused before
        // its value is looked at, even if it is the same.
        if (!SetUpGiven.insert(Name).second)
            return Name + " is given twice";
        return ApplySetUp(Command, Name, Value);
    } else if (Name == "--seconds") {
        // Read into a local, so Command changes only after both the value and the test for a
        // repeat have passed. The separate flag is needed because Seconds starts at 2.0 and cannot
        // show whether it was given.
        double Seconds = 0.0;
        if (auto Problem = ReadSeconds(Value, Seconds))
            return Problem;
        if (SecondsGiven)
            return "--seconds is given twice";
        SecondsGiven = true;
        Command.Seconds = Seconds;
    } else {
        // Three names are matched and whatever else arrives goes to Output, so this relies on the
        // parser having refused unknown names. A slot that already holds a value marks a repeat.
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
    // Each word must be one the window can pass over; the first that is not settles on the command
    // line, and an empty list falls through to the window.
    for (std::size_t I = 0; I < Arguments.size(); ++I) {
        const std::string& Word = Arguments[I];
        if (Word == "--verbose")
            continue;
        // Name keeps a joined value and Option drops it, so the two differ only when there is an
        // "=". A flag with a value, such as "-sync=1", therefore does not match QtFlags.
        const std::string_view Name = QtName(Word);
        const std::string_view Option = Name.substr(0, Name.find('='));
        if (IsOneOf(Name, QtFlags))
            continue;
        // Qt reads a joined value only for its style options (-style=fusion).
        if ((Option == "style" || Option == "stylesheet") && Option != Name)
            continue;
        // The word after the option is its value and is skipped unread, whatever it looks like.
        // With no word left, the option falls through to the command line, which says that a value
        // is needed.
        if (IsOneOf(Name, QtValueOptions) && I + 1 < Arguments.size()) {
            ++I;
            continue;
        }
        // Accepted only with its value joined, as the "=" is part of what is compared.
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
    // The code below and WithoutCommand both read the first argument without a test of their own.
    if (Arguments.empty())
        return std::string("no command given");
    if (!CommandOf(Arguments[0]))
        return WithoutCommand(Arguments);
    TCommand Command;
    Command.Kind = *CommandOf(Arguments[0]);
    Command.Sweep = Arguments[0] == "--sweep";
    // These two live across the loop so that Apply can tell a repeated option from a first one.
    bool SecondsGiven = false;
    std::set<std::string> SetUpGiven;

    for (std::size_t I = 1; I < Arguments.size(); ++I) {
        // "--name value" and "--name=value" both serve.
        std::string Name = Arguments[I];
        // Stays empty without an "=", which sets "--input" apart from "--input=". The split is at
        // the first one, so "--plot=a=b" has the value "a=b".
        std::optional<std::string> Inline;
        if (const std::size_t Equals = Name.find('=');
            Name.rfind("--", 0) == 0 && Equals != std::string::npos) {
            // The value has to be copied out before the resize cuts it off.
            Inline = Name.substr(Equals + 1);
            Name.resize(Equals);
        }
        // --check --sweep is the sweep, as --sweep alone is.
        const bool SweepOfCheck = Name == "--sweep" && Arguments[0] == "--check";
        // "--list --check" is refused here, and so is "--sweep --sweep", because the exception
        // holds only when the first word is --check.
        if (CommandOf(Name) && !SweepOfCheck)
            return Name + " cannot follow " + Arguments[0] + ": give one command";
        const bool TakesValue = IsOneOf(Name, ValueOptions);
        const bool IsFlag = IsOneOf(Name, Flags) || SweepOfCheck;
        // Passes the argument as typed, joined value included, so that the message quotes what the
        // user wrote.
        if (!TakesValue && !IsFlag)
            return Unknown(Arguments[I]);
        if (IsFlag && Inline)
            return Name + " takes no value";
        const bool ForListToo = Name == "--json" || Name == "--verbose";
        // The order of these tests chooses the message. --formats is settled first, then help and
        // version refuse whatever else follows, and last a list refuses what is for a check:
        // "--list --rate 48000" gives "--rate belongs to --check".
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
            // Catches both "--input=" and an empty word given as the value.
            if (Value.empty())
                return Name + " needs a value";
        }

        if (auto Problem = Apply(Command, Name, Value, SecondsGiven, SetUpGiven))
            return *Problem;
    }
    // Also fills in the stream's rate, buffer size and layouts, so the command is complete only
    // after this call.
    if (auto Problem = Settle(Command))
        return *Problem;
    return Command;
}

} // namespace tandemo
