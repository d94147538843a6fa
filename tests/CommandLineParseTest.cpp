// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include "CommandLine.h"

using namespace tandemo;

namespace {

TEST(CommandLine, OnlyOurOwnFirstArgumentLeavesTheWindowOut)
{
    const char* Ours[] = {"tandemo", "--check"};
    EXPECT_TRUE(IsCommandLine(2, Ours));
    for (const char* First : {"-platform", "--lis", "-list", "list", "--json"}) {
        const char* Argv[] = {"tandemo", First, "--list"};
        EXPECT_FALSE(IsCommandLine(3, Argv)) << First;
    }
    const char* Alone[] = {"tandemo"};
    EXPECT_FALSE(IsCommandLine(1, Alone));
}

TEST(CommandLine, ReadsEveryOptionOfACheckInBothForms)
{
    for (const std::vector<std::string>& Arguments : std::vector<std::vector<std::string>>{
             {"--check", "--host-api", "JACK", "--input", "3", "--output", "USB Audio", "--seconds",
              "0.5", "--loopback", "--exact", "--json"},
             {"--check", "--json", "--exact", "--loopback", "--host-api=JACK", "--input=3",
              "--output=USB Audio", "--seconds=0.5"}}) {
        const auto Parsed = ParseCommandLine(Arguments);
        ASSERT_TRUE(std::holds_alternative<TCommand>(Parsed)) << std::get<std::string>(Parsed);
        const TCommand& Command = std::get<TCommand>(Parsed);
        EXPECT_EQ(Command.Kind, TCommandKind::Check);
        EXPECT_EQ(Command.HostApi, "JACK");
        EXPECT_EQ(Command.Input, "3");
        EXPECT_EQ(Command.Output, "USB Audio");
        EXPECT_EQ(Command.Seconds, 0.5);
        EXPECT_TRUE(Command.Loopback && Command.Exact && Command.Json);
    }
    const TCommand Plain = std::get<TCommand>(ParseCommandLine({"--check"}));
    EXPECT_EQ(Plain.Seconds, 2.0);
    EXPECT_FALSE(Plain.HostApi || Plain.Input || Plain.Output || Plain.Loopback || Plain.Json);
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
        {"--list", "--loopback"},
        {"--list", "--host-api", "0"},
        {"--help", "--json"},
        {"--version", "extra"},
        {"--check", "-platform", "offscreen"},
    };
    for (const std::vector<std::string>& Arguments : Bad) {
        std::string Line;
        for (const std::string& Word : Arguments)
            Line += Word + " ";
        EXPECT_TRUE(std::holds_alternative<std::string>(ParseCommandLine(Arguments))) << Line;
    }
}

} // namespace
