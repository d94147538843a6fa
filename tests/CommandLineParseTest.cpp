// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <functional>

#include "cli/CommandLine.h"

using namespace tandemo;

namespace {

// FaceFor decides from the words alone whether the program opens its window or answers in the
// terminal. In these rows an empty line, --verbose and complete Qt options lead to the window; a
// word beyond them turns the whole line over to the command line, where ParseCommandLine can read
// it or explain what is wrong.
TEST(CommandLine, OnlyQtsOwnOptionsOpenTheWindow)
{
    // A Qt option and the word after it are read as a pair, so in the last row --check is a value
    // and not a command. The joined form counts too, as -style=fusion shows, and -platform may
    // have one dash or two.
    const std::vector<std::string> Window[] = {
        {},
        {"--verbose"},
        {"-platform", "offscreen"},
        {"--platform", "xcb", "-style", "fusion", "-reverse"},
        {"-style=fusion", "-display", ":1", "--verbose"},
        {"-qwindowtitle", "--check"}, // a value, however it looks
    };
    for (const std::vector<std::string>& Arguments : Window)
        EXPECT_EQ(FaceFor(Arguments), TFace::Window) << ::testing::PrintToString(Arguments);
    // Slips such as --lis and list belong here, so that they are answered in words and not with a
    // window. A bare -platform or -style lacks its value and is no complete Qt option,
    // -platform=xcb is not taken in the joined form that -style allows, and a command after valid
    // Qt options still decides the face.
    const std::vector<std::string> CommandLine[] = {
        {"--check"},
        {"-h"},
        {"-V"},
        {"--lis"},
        {"list"},
        {"--json"},
        {"-platform"},
        {"-platform", "xcb", "--list"},
        {"-style"},
        {"-platform=xcb"},
        {"--verbose", "--list"},
    };
    for (const std::vector<std::string>& Arguments : CommandLine)
        EXPECT_EQ(FaceFor(Arguments), TFace::CommandLine) << ::testing::PrintToString(Arguments);
}

TEST(CommandLine, ShortHelpAndVersionAreTheLongOnes)
{
    // std::get throws std::bad_variant_access if the parser answers with a message instead of a
    // command. GoogleTest by default reports that as a failure, so these lines need no separate
    // test of which alternative came back.
    EXPECT_EQ(std::get<TCommand>(ParseCommandLine({"-h"})).Kind, TCommandKind::Help);
    EXPECT_EQ(std::get<TCommand>(ParseCommandLine({"-V"})).Kind, TCommandKind::Version);
    EXPECT_TRUE(std::get<TCommand>(ParseCommandLine({"--list", "--verbose"})).Verbose);
}

TEST(CommandLine, ASlipIsExplainedWithTheOptionMeant)
{
    // The table mixes three kinds of slip. A misspelt word gets an option close to it, whatever
    // its case and even without its dashes, and the quoted word keeps its value, as in --second=1.
    // Words close to nothing, such as --zzz and JACK, are quoted with no guess. Correctly spelt
    // options in the wrong place get the reason and often a full line to type: --seconds 1 --check
    // yields tandemo --check --seconds 1, with the value kept beside its option.
    const std::pair<std::vector<std::string>, std::string> Cases[] = {
        {{"--lst"}, "unknown option '--lst'; did you mean --list?"},
        {{"--LIST"}, "unknown option '--LIST'; did you mean --list?"},
        {{"list"}, "unexpected argument 'list'; did you mean --list?"},
        {{"--chekc"}, "unknown option '--chekc'; did you mean --check?"},
        {{"--vresion"}, "unknown option '--vresion'; did you mean --version?"},
        {{"--check", "--host", "JACK"}, "unknown option '--host'; did you mean --host-api?"},
        {{"--check", "--inptu", "1"}, "unknown option '--inptu'; did you mean --input?"},
        {{"--check", "--second=1"}, "unknown option '--second=1'; did you mean --seconds?"},
        {{"--check", "--verbos"}, "unknown option '--verbos'; did you mean --verbose?"},
        {{"--zzz"}, "unknown option '--zzz'"},
        {{"--check", "JACK"}, "unexpected argument 'JACK'"},
        {{"--json", "--list"}, "--list comes first: tandemo --list --json"},
        {{"--seconds", "1", "--check"}, "--check comes first: tandemo --check --seconds 1"},
        {{"--loopback"}, "--loopback belongs to --check: tandemo --check --loopback"},
        {{"--verbose", "x"}, "--verbose goes after --list or --check: tandemo --list --verbose"},
        {{"--list=1"}, "--list takes no value"},
        {{"--check", "--list"}, "--list cannot follow --check: give one command"},
        {{"-style"}, "Qt's -style needs a value"},
    };
    for (const auto& [Arguments, Message] : Cases) {
        const auto Parsed = ParseCommandLine(Arguments);
        // ASSERT ends the test at the first row that parses, because the std::get below would
        // throw on a command; the rows after it are then not tried.
        ASSERT_TRUE(std::holds_alternative<std::string>(Parsed))
            << ::testing::PrintToString(Arguments);
        // The text is compared whole, so rewording a message in the parser means changing its row
        // here.
        EXPECT_EQ(std::get<std::string>(Parsed), Message);
    }
}

TEST(CommandLine, ReadsEveryOptionOfACheckInBothForms)
{
    // The same check is written twice, with values as separate words and then joined by an equals
    // sign, and both must give the same command. The second line also changes the order: --exact
    // stands before the --loopback it depends on, so the parser cannot judge that dependence until
    // it has read further.
    for (const std::vector<std::string>& Arguments : std::vector<std::vector<std::string>>{
             {"--check", "--host-api", "JACK", "--input", "3", "--output", "USB Audio", "--seconds",
              "1.5", "--loopback", "--exact", "--json", "--plot", "loop.svg"},
             {"--check", "--json", "--exact", "--loopback", "--host-api=JACK", "--input=3",
              "--output=USB Audio", "--seconds=1.5", "--plot=loop.svg"}}) {
        const auto Parsed = ParseCommandLine(Arguments);
        // The std::get streamed here runs on failure alone, since the assertion macros skip what
        // is streamed into them when they pass. On success Parsed holds a TCommand, and asking it
        // for the string would throw.
        ASSERT_TRUE(std::holds_alternative<TCommand>(Parsed)) << std::get<std::string>(Parsed);
        const TCommand& Command = std::get<TCommand>(Parsed);
        EXPECT_EQ(Command.Kind, TCommandKind::Check);
        EXPECT_EQ(Command.HostApi, "JACK");
        // The device stays the text that was typed, digits included; the parser does not turn 3
        // into a number.
        EXPECT_EQ(Command.Input, "3");
        EXPECT_EQ(Command.Output, "USB Audio");
        // 1.5 has an exact binary form, so the doubles can be compared for equality.
        EXPECT_EQ(Command.Seconds, 1.5);
        EXPECT_TRUE(Command.Loopback && Command.Exact && Command.Json);
        EXPECT_EQ(Command.Plot, "loop.svg");
    }
    const TCommand Plain = std::get<TCommand>(ParseCommandLine({"--check"}));
    EXPECT_EQ(Plain.Seconds, 2.0);
    // These fields test false when their option is absent. For the text ones that means no value
    // at all, which is distinct from an empty text; an empty one, as in --input=, is refused in a
    // later test.
    EXPECT_FALSE(Plain.HostApi || Plain.Input || Plain.Output || Plain.Loopback || Plain.Json ||
                 Plain.Plot);
}

// A check too short to get past a stream's start-up and judge what follows
// would pass on what it never looked at: it is refused with its reason, and
// the least check that can be judged is taken.
TEST(CommandLine, RefusesACheckTooShortToJudge)
{
    // The tail of the expected message; the loop puts --seconds and the value in front of it.
    const std::string Reason =
        " is too short to judge: the first 0.5 s of each stream are its start-up, and its "
        "flags, the audio it carried and a loop are judged after it; give at least 1";
    // Values above 0 but below 1 get this answer, in both forms and with or without a loop; 0.999
    // stands just under the limit.
    for (const std::vector<std::string>& Arguments :
         std::vector<std::vector<std::string>>{{"--check", "--seconds", "0.45"},
                                               {"--check", "--seconds=1e-9"},
                                               {"--check", "--loopback", "--seconds", "0.001"},
                                               {"--check", "--seconds", "0.999"}}) {
        const auto Parsed = ParseCommandLine(Arguments);
        ASSERT_TRUE(std::holds_alternative<std::string>(Parsed))
            << ::testing::PrintToString(Arguments);
        // Takes the value out of the last word in either form. In --seconds=1e-9 the equals sign
        // is at index 9, so the text from index 10 on is 1e-9. In a plain 0.45 find returns npos,
        // and npos + 1 wraps to 0 because the type is unsigned, so the whole word is kept. The
        // message must quote this spelling, not a number printed afresh.
        const std::string Value = Arguments.back().substr(Arguments.back().find('=') + 1);
        EXPECT_EQ(std::get<std::string>(Parsed), "--seconds " + Value + Reason);
    }
    // Zero lies outside the range altogether and gets the general answer, not the start-up reason.
    EXPECT_EQ(std::get<std::string>(ParseCommandLine({"--check", "--seconds", "0"})),
              "--seconds needs a number of seconds from 1 to 3600, not '0'");
    // The lower end itself is accepted, with a loop as well.
    const auto Least = ParseCommandLine({"--check", "--loopback", "--seconds", "1"});
    ASSERT_TRUE(std::holds_alternative<TCommand>(Least)) << std::get<std::string>(Least);
    EXPECT_EQ(std::get<TCommand>(Least).Seconds, 1.0);
}

// These rows ask just for a refusal and leave its wording open. The empty line is refused here
// although FaceFor opens the window for it, so the two functions do not accept the same lines.
TEST(CommandLine, RefusesWhatItCannotRead)
{
    // A repeated option is refused rather than letting the last one win. The nan row matters on
    // its own: NaN compares false with both bounds, so a test for below 1 or above 3600 would let
    // it through.
    const std::vector<std::string> Bad[] = {
        {},
        {"--check", "--seconds"},
        {"--check", "--seconds", "0"},
        {"--check", "--seconds", "-1"},
        {"--check", "--seconds", "3601"},
        {"--check", "--seconds", "1s"},
        {"--check", "--seconds", "nan"},
        {"--check", "--seconds", "inf"},
        {"--check", "--seconds", "1", "--seconds", "2"},
        {"--check", "--input", "1", "--input", "2"},
        {"--check", "--input="},
        {"--check", "--json=yes"},
        {"--check", "--exact"},
        {"--check", "--plot", "loop.svg"},
        {"--check", "--loopback", "--plot"},
        {"--list", "--plot", "loop.svg"},
        {"--list", "--loopback"},
        {"--list", "--host-api", "0"},
        {"--help", "--json"},
        {"--version", "extra"},
        {"--check", "-platform", "offscreen"},
        {"--help", "--verbose"},
        {"--check", "--verbose=1"},
    };
    for (const std::vector<std::string>& Arguments : Bad) {
        // Joined for the failure message, since a failed EXPECT_TRUE would otherwise not show
        // which row it was; for the first row it stays empty.
        std::string Line;
        for (const std::string& Word : Arguments)
            Line += Word + " ";
        EXPECT_TRUE(std::holds_alternative<std::string>(ParseCommandLine(Arguments))) << Line;
    }
}

// What a check's set-up options put into the command: each option in both
// forms, every value kind it takes, and the Test's set-up where none is
// given.
TEST(CommandLine, ReadsTheSetUpOfTheStreams)
{
    // Holds one command line and the checks on what it must produce. Expect is a function because
    // the rows look at different fields; a field that a row does not mention is not checked there.
    struct TCase {
        std::vector<std::string> Arguments;
        std::function<void(const TCommand&)> Expect;
    };
    const TCase Cases[] = {
        {{"--check"},
         [](const TCommand& C) {
             // The rate is optional because an empty one has a meaning of its own: --rate device
             // leaves it empty, while giving no --rate at all yields 44100.
             EXPECT_EQ(C.Stream.SampleRate, std::optional(44100.0));
             EXPECT_EQ(C.Stream.FramesPerBuffer, 64);
             EXPECT_EQ(C.Stream.InputChannels, 2);
             EXPECT_EQ(C.Stream.OutputChannels, 2);
             EXPECT_EQ(C.Stream.Format, TSampleFormat::Float32);
             EXPECT_EQ(C.Stream.Latency.Kind, TLatencyKind::Low);
             // Bit n stands for layout n, with ii as 0, in as 1, ni as 2 and nn as 3, so 0xF
             // selects the four of them. Further down, 0,3 gives 0b1001, and nn,ni,2 gives 0b1100
             // because ni and 2 name the same bit.
             EXPECT_EQ(C.Stream.Layouts, 0xFu);
             // Without --rate or --frames these lists stay empty, and Stream alone carries the
             // values.
             EXPECT_TRUE(C.Rates.empty() && C.Frames.empty());
             EXPECT_FALSE(C.Sweep || C.Quiet || C.Formats);
         }},
        {{"--check", "--rate", "48000"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.SampleRate, std::optional(48000.0)); }},
        {{"--check", "--rate=22050"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.SampleRate, std::optional(22050.0)); }},
        {{"--check", "--rate", "device"},
         [](const TCommand& C) {
             EXPECT_FALSE(C.Stream.SampleRate);
             // The entry in the list shows that --rate was given, which the empty SampleRate does
             // not say by itself.
             EXPECT_EQ(C.Rates.size(), 1u);
         }},
        {{"--check", "--rate", "1000", "--frames", "1"},
         [](const TCommand& C) {
             // The lower ends of both ranges are valid; the refusal test tries 999 and 0 just
             // below them.
             EXPECT_EQ(C.Stream.SampleRate, std::optional(1000.0));
             EXPECT_EQ(C.Stream.FramesPerBuffer, 1);
         }},
        {{"--check", "--rate=768000", "--frames=32768"},
         [](const TCommand& C) {
             // The upper ends are valid too, with 768001 and 32769 refused just above them.
             EXPECT_EQ(C.Stream.SampleRate, std::optional(768000.0));
             EXPECT_EQ(C.Stream.FramesPerBuffer, 32768);
         }},
        {{"--check", "--channels", "1"},
         [](const TCommand& C) {
             // A single number sets both directions.
             EXPECT_EQ(C.Stream.InputChannels, 1);
             EXPECT_EQ(C.Stream.OutputChannels, 1);
         }},
        {{"--check", "--channels=1,2"},
         [](const TCommand& C) {
             // With two numbers the input comes first.
             EXPECT_EQ(C.Stream.InputChannels, 1);
             EXPECT_EQ(C.Stream.OutputChannels, 2);
         }},
        {{"--check", "--channels", "256,3"},
         [](const TCommand& C) {
             // 256 is the highest count taken, and the two sides need not match.
             EXPECT_EQ(C.Stream.InputChannels, 256);
             EXPECT_EQ(C.Stream.OutputChannels, 3);
         }},
        {{"--check", "--format", "int16"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.Format, TSampleFormat::Int16); }},
        {{"--check", "--format=int24"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.Format, TSampleFormat::Int24); }},
        {{"--check", "--format", "int32"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.Format, TSampleFormat::Int32); }},
        {{"--check", "--format", "float32"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.Format, TSampleFormat::Float32); }},
        {{"--check", "--latency", "high"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.Latency.Kind, TLatencyKind::High); }},
        {{"--check", "--latency=low"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.Latency.Kind, TLatencyKind::Low); }},
        {{"--check", "--latency", "0.01"},
         [](const TCommand& C) {
             // A number gets a kind of its own, with the value in Seconds. 10 is the highest
             // taken; 10.5 is refused in the next test.
             EXPECT_EQ(C.Stream.Latency.Kind, TLatencyKind::Given);
             EXPECT_EQ(C.Stream.Latency.Seconds, 0.01);
         }},
        {{"--check", "--latency", "10"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.Latency.Seconds, 10.0); }},
        {{"--check", "--layout", "0,3"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.Layouts, 0b1001u); }},
        {{"--check", "--layout=in"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.Layouts, 0b0010u); }},
        {{"--check", "--layout", "nn,ni,2"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.Layouts, 0b1100u); }},
        {{"--check", "--layout", "ii,in,ni,nn"},
         [](const TCommand& C) { EXPECT_EQ(C.Stream.Layouts, 0xFu); }},
        // A sweep takes several rates and sizes, runs one layout unless told,
        // and may draw without a loop.
        {{"--sweep", "--rate", "44100,48000", "--frames", "64,32,128"},
         [](const TCommand& C) {
             // A sweep is not a command kind of its own: it arrives as Check with this flag set,
             // so code that branches on Kind has to look at the flag as well.
             EXPECT_TRUE(C.Sweep);
             EXPECT_EQ(C.Kind, TCommandKind::Check);
             EXPECT_EQ(C.Rates, (std::vector<std::optional<double>>{44100.0, 48000.0}));
             // The order typed is kept: 64,32,128 is not sorted.
             EXPECT_EQ(C.Frames, (std::vector<std::int32_t>{64, 32, 128}));
             // Stream takes the first value of each list, here 44100 and 64, so it still describes
             // a complete set-up.
             EXPECT_EQ(C.Stream.SampleRate, std::optional(44100.0));
             EXPECT_EQ(C.Stream.FramesPerBuffer, 64);
             // The default of a sweep is layout 0 alone, where a plain check selects 0xF.
             EXPECT_EQ(C.Stream.Layouts, 0b0001u);
         }},
        {{"--check", "--sweep", "--layout", "nn", "--quiet"},
         [](const TCommand& C) {
             // --sweep may follow --check; the reverse order is refused in the next test.
             EXPECT_TRUE(C.Sweep && C.Quiet);
             // A layout that was asked for replaces the sweep's default: nn is layout 3, hence bit
             // 3.
             EXPECT_EQ(C.Stream.Layouts, 0b1000u);
         }},
        {{"--sweep", "--plot", "sweep.svg"},
         [](const TCommand& C) {
             EXPECT_EQ(C.Plot, "sweep.svg");
             // The plot does not turn the loop on. Without --sweep, the same option would be
             // refused for lack of --loopback.
             EXPECT_FALSE(C.Loopback);
         }},
        {{"--check", "--quiet"}, [](const TCommand& C) { EXPECT_TRUE(C.Quiet && !C.Sweep); }},
        {{"--list", "--formats", "--json"},
         [](const TCommand& C) {
             EXPECT_EQ(C.Kind, TCommandKind::List);
             EXPECT_TRUE(C.Formats && C.Json);
         }},
    };
    for (const TCase& Case : Cases) {
        const auto Parsed = ParseCommandLine(Case.Arguments);
        ASSERT_TRUE(std::holds_alternative<TCommand>(Parsed))
            << ::testing::PrintToString(Case.Arguments) << ": " << std::get<std::string>(Parsed);
        // A failed check inside Expect reports its own line but not the row's arguments; this
        // trace adds them until this pass of the loop ends.
        SCOPED_TRACE(::testing::PrintToString(Case.Arguments));
        Case.Expect(std::get<TCommand>(Parsed));
    }
}

// Every value a set-up option cannot take, and every combination the
// options cannot make, is refused with the words that say why.
TEST(CommandLine, RefusesASetUpItCannotRun)
{
    // This string and the next five stop at an open quote; a row adds the value as typed and
    // closes it. A list is quoted whole, so ii,xx appears complete although ii is a valid name.
    const std::string Rate = "--rate needs a sample rate in whole Hz from 1000 to 768000 (or "
                             "several, comma-separated, for --sweep), or 'device' for the devices' "
                             "default rate, not '";
    // The notation counts as well as the value: 0x40 would be 64, yet it is refused. An empty
    // item, as in 64,,128, spoils the list even in a sweep.
    const std::string Frames = "--frames needs a number of frames per buffer from 1 to 32768 (or "
                               "several, comma-separated, for --sweep), not '";
    const std::string Channels = "--channels needs IN or IN,OUT, each from 1 to 256, not '";
    // Names must match in lower case, so FLOAT32 is refused, as Device and II are for their
    // options.
    const std::string Format = "--format needs float32, int32, int24 or int16, not '";
    // The two bounds differ in kind: 0 itself is refused, while 10 is taken.
    const std::string Latency =
        "--latency needs low, high, or a number of seconds above 0 and at most 10, not '";
    const std::string Layout = "--layout needs layouts by number (0 to 3) or as ii, in, ni, nn "
                               "(input then output: i interleaved, n non-interleaved), "
                               "comma-separated, not '";
    // At 768000 Hz and 3600 s both values are in range but their product is not: 2764800000
    // frames, over the 1000000000 a loop records. 1000000000 / 768000 is about 1302.08, rounded
    // down to 1302 so that the advice itself fits, at 999936000 frames. A repeated option is
    // refused even when both values agree or the two forms are mixed. An option under the wrong
    // command is told its owner; with no command at all, the message adds a full line to type.
    const std::pair<std::vector<std::string>, std::string> Cases[] = {
        {{"--check", "--rate", "999"}, Rate + "999'"},
        {{"--check", "--rate", "768001"}, Rate + "768001'"},
        {{"--check", "--rate", "48 kHz"}, Rate + "48 kHz'"},
        {{"--check", "--rate", "nan"}, Rate + "nan'"},
        {{"--check", "--rate", "48000.5"}, Rate + "48000.5'"},
        {{"--check", "--loopback", "--rate", "768000", "--seconds", "3600"},
         "--seconds 3600 at 768000 Hz is longer than a loop records (1000000000 frames): give at "
         "most "
         "1302"},
        {{"--check", "--rate", "48000,"}, Rate + "48000,'"},
        {{"--check", "--rate", "device,48000"}, Rate + "device,48000'"},
        {{"--check", "--rate", "Device"}, Rate + "Device'"},
        {{"--check", "--rate="}, "--rate needs a value"},
        {{"--check", "--rate"}, "--rate needs a value"},
        {{"--check", "--frames", "0"}, Frames + "0'"},
        {{"--check", "--frames", "32769"}, Frames + "32769'"},
        {{"--check", "--frames", "64.5"}, Frames + "64.5'"},
        {{"--check", "--frames", "-64"}, Frames + "-64'"},
        {{"--check", "--frames", "0x40"}, Frames + "0x40'"},
        {{"--sweep", "--frames", "64,,128"}, Frames + "64,,128'"},
        {{"--check", "--channels", "0"}, Channels + "0'"},
        {{"--check", "--channels", "257"}, Channels + "257'"},
        {{"--check", "--channels", "1,0"}, Channels + "1,0'"},
        {{"--check", "--channels", "1,2,3"}, Channels + "1,2,3'"},
        {{"--check", "--channels", "2,"}, Channels + "2,'"},
        {{"--check", "--channels", "two"}, Channels + "two'"},
        {{"--check", "--format", "float64"}, Format + "float64'"},
        {{"--check", "--format", "FLOAT32"}, Format + "FLOAT32'"},
        {{"--check", "--format", "int8"}, Format + "int8'"},
        {{"--check", "--latency", "0"}, Latency + "0'"},
        {{"--check", "--latency", "-0.01"}, Latency + "-0.01'"},
        {{"--check", "--latency", "10.5"}, Latency + "10.5'"},
        {{"--check", "--latency", "inf"}, Latency + "inf'"},
        {{"--check", "--latency", "lowest"}, Latency + "lowest'"},
        {{"--check", "--latency", "5ms"}, Latency + "5ms'"},
        {{"--check", "--layout", "4"}, Layout + "4'"},
        {{"--check", "--layout", "0,"}, Layout + "0,'"},
        {{"--check", "--layout", "ii,xx"}, Layout + "ii,xx'"},
        {{"--check", "--layout", "II"}, Layout + "II'"},
        // Several rates or sizes run only in a sweep.
        {{"--check", "--rate", "44100,48000"},
         "--rate names several rates, which only --sweep runs in turn"},
        {{"--check", "--frames", "64,128"},
         "--frames names several buffer sizes, which only --sweep runs in turn"},
        // Each set-up option once, in either form.
        {{"--check", "--rate", "48000", "--rate", "48000"}, "--rate is given twice"},
        {{"--check", "--frames=64", "--frames", "128"}, "--frames is given twice"},
        {{"--check", "--channels", "1", "--channels=2"}, "--channels is given twice"},
        {{"--check", "--format", "int16", "--format", "int24"}, "--format is given twice"},
        {{"--check", "--latency", "low", "--latency", "high"}, "--latency is given twice"},
        {{"--sweep", "--layout", "0", "--layout", "3"}, "--layout is given twice"},
        // Each option with its own command.
        {{"--list", "--formats=yes"}, "--formats takes no value"},
        {{"--check", "--formats"}, "--formats belongs to --list"},
        {{"--sweep", "--formats"}, "--formats belongs to --list"},
        {{"--formats"}, "--formats belongs to --list: tandemo --list --formats"},
        {{"--list", "--rate", "48000"}, "--rate belongs to --check"},
        {{"--list", "--layout", "0"}, "--layout belongs to --check"},
        {{"--list", "--quiet"}, "--quiet belongs to --check"},
        {{"--help", "--channels", "1"}, "--channels belongs to --check"},
        {{"--frames", "64"}, "--frames belongs to --check: tandemo --check --frames 64"},
        {{"--check", "--quiet=1"}, "--quiet takes no value"},
        {{"--sweep", "--check"}, "--check cannot follow --sweep: give one command"},
        {{"--list", "--sweep"}, "--sweep cannot follow --list: give one command"},
        // A plot draws a loop, or a sweep.
        {{"--check", "--plot", "loop.svg"}, "--plot needs --loopback (or --sweep)"},
        {{"--check", "--exact", "--sweep"}, "--exact needs --loopback"},
    };
    for (const auto& [Arguments, Message] : Cases) {
        const auto Parsed = ParseCommandLine(Arguments);
        ASSERT_TRUE(std::holds_alternative<std::string>(Parsed))
            << ::testing::PrintToString(Arguments);
        // The arguments are printed because some rows expect the same words, such as --rate= and a
        // bare --rate, and the message alone would not tell them apart.
        EXPECT_EQ(std::get<std::string>(Parsed), Message) << ::testing::PrintToString(Arguments);
    }
}

} // namespace
