// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include "cli/CommandLine.h"

using namespace tandemo;

namespace {

TEST(CommandLine, OnlyQtsOwnOptionsOpenTheWindow)
{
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
    EXPECT_EQ(std::get<TCommand>(ParseCommandLine({"-h"})).Kind, TCommandKind::Help);
    EXPECT_EQ(std::get<TCommand>(ParseCommandLine({"-V"})).Kind, TCommandKind::Version);
    EXPECT_TRUE(std::get<TCommand>(ParseCommandLine({"--list", "--verbose"})).Verbose);
}

TEST(CommandLine, ASlipIsExplainedWithTheOptionMeant)
{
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
        ASSERT_TRUE(std::holds_alternative<std::string>(Parsed))
            << ::testing::PrintToString(Arguments);
        EXPECT_EQ(std::get<std::string>(Parsed), Message);
    }
}

TEST(CommandLine, ReadsEveryOptionOfACheckInBothForms)
{
    for (const std::vector<std::string>& Arguments : std::vector<std::vector<std::string>>{
             {"--check", "--host-api", "JACK", "--input", "3", "--output", "USB Audio", "--seconds",
              "1.5", "--loopback", "--exact", "--json", "--plot", "loop.svg"},
             {"--check", "--json", "--exact", "--loopback", "--host-api=JACK", "--input=3",
              "--output=USB Audio", "--seconds=1.5", "--plot=loop.svg"}}) {
        const auto Parsed = ParseCommandLine(Arguments);
        ASSERT_TRUE(std::holds_alternative<TCommand>(Parsed)) << std::get<std::string>(Parsed);
        const TCommand& Command = std::get<TCommand>(Parsed);
        EXPECT_EQ(Command.Kind, TCommandKind::Check);
        EXPECT_EQ(Command.HostApi, "JACK");
        EXPECT_EQ(Command.Input, "3");
        EXPECT_EQ(Command.Output, "USB Audio");
        EXPECT_EQ(Command.Seconds, 1.5);
        EXPECT_TRUE(Command.Loopback && Command.Exact && Command.Json);
        EXPECT_EQ(Command.Plot, "loop.svg");
    }
    const TCommand Plain = std::get<TCommand>(ParseCommandLine({"--check"}));
    EXPECT_EQ(Plain.Seconds, 2.0);
    EXPECT_FALSE(Plain.HostApi || Plain.Input || Plain.Output || Plain.Loopback || Plain.Json ||
                 Plain.Plot);
}

// A check too short to get past a stream's start-up and judge what follows
// would pass on what it never looked at: it is refused with its reason, and
// the least check that can be judged is taken.
TEST(CommandLine, RefusesACheckTooShortToJudge)
{
    const std::string Reason =
        " is too short to judge: the first 0.5 s of each stream are its start-up, and its "
        "flags, the audio it carried and a loop are judged after it; give at least 1";
    for (const std::vector<std::string>& Arguments :
         std::vector<std::vector<std::string>>{{"--check", "--seconds", "0.45"},
                                               {"--check", "--seconds=1e-9"},
                                               {"--check", "--loopback", "--seconds", "0.001"},
                                               {"--check", "--seconds", "0.999"}}) {
        const auto Parsed = ParseCommandLine(Arguments);
        ASSERT_TRUE(std::holds_alternative<std::string>(Parsed))
            << ::testing::PrintToString(Arguments);
        const std::string Value = Arguments.back().substr(Arguments.back().find('=') + 1);
        EXPECT_EQ(std::get<std::string>(Parsed), "--seconds " + Value + Reason);
    }
    EXPECT_EQ(std::get<std::string>(ParseCommandLine({"--check", "--seconds", "0"})),
              "--seconds needs a number of seconds from 1 to 3600, not '0'");
    const auto Least = ParseCommandLine({"--check", "--loopback", "--seconds", "1"});
    ASSERT_TRUE(std::holds_alternative<TCommand>(Least)) << std::get<std::string>(Least);
    EXPECT_EQ(std::get<TCommand>(Least).Seconds, 1.0);
}

TEST(CommandLine, RefusesWhatItCannotRead)
{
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
        std::string Line;
        for (const std::string& Word : Arguments)
            Line += Word + " ";
        EXPECT_TRUE(std::holds_alternative<std::string>(ParseCommandLine(Arguments))) << Line;
    }
}

} // namespace
