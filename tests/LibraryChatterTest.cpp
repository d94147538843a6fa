// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "library/ChatterStore.h"
#include "library/LibraryChatter.h"
#include "library/LibraryThread.h"

using namespace tandemo;

namespace {

// What ALSA and JACK write while PortAudio starts on a machine with no
// sound card and no server, as captured there.
const std::vector<std::string> NoCardNoServer = {
    "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'",
    "ALSA lib conf.c:5180:(_snd_config_evaluate) function snd_func_card_inum returned error: No "
    "such file or directory",
    "ALSA lib confmisc.c:422:(snd_func_concat) error evaluating strings",
    "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM sysdefault",
    "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'",
    "ALSA lib pulse.c:242:(pulse_connect) PulseAudio: Unable to connect: Connection refused",
    "",
    "ALSA lib pcm_oss.c:397:(_snd_pcm_oss_open) Cannot open device /dev/dsp",
    "ALSA lib confmisc.c:160:(snd_config_get_card) Invalid field card",
    "Cannot connect to server socket err = No such file or directory\r",
    "Cannot connect to server request channel",
    "jack server is not running or cannot be started",
    "JackShmReadWritePtr::~JackShmReadWritePtr - Init not done for -1, skipping unlock",
};

TEST(LibraryChatter, AFailureCarriesEachTellingLineOnceLatestLast)
{
    EXPECT_EQ(TellingLines(NoCardNoServer),
              (std::vector<std::string>{
                  "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'",
                  "ALSA lib pulse.c:242:(pulse_connect) PulseAudio: Unable to connect: "
                  "Connection refused",
                  "Cannot connect to server socket err = No such file or directory",
                  "jack server is not running or cannot be started",
              }));
    // With a bound, the lines nearest the failure stay.
    EXPECT_EQ(TellingLines(NoCardNoServer, 1),
              std::vector<std::string>{"jack server is not running or cannot be started"});
    EXPECT_TRUE(TellingLines({"", "JackShmReadWritePtr::~JackShmReadWritePtr - Init"}).empty());
}

TEST(LibraryChatter, NamesTheCausesItsMessagesShow)
{
    const std::vector<std::string> Causes = ChatterCauses(NoCardNoServer);
    ASSERT_EQ(Causes.size(), 3u);
    EXPECT_NE(Causes[0].find("no JACK server is running"), std::string::npos);
    EXPECT_NE(Causes[1].find("ALSA finds no sound card"), std::string::npos);
    EXPECT_NE(Causes[2].find("no PulseAudio or PipeWire server"), std::string::npos);
    EXPECT_TRUE(
        ChatterCauses({"ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM x"}).empty());
}

TEST(LibraryChatter, AFailureKeepsOnlyTheLinesThatMayConcernItsHostApi)
{
    const std::vector<std::string> Lines = {
        "ALSA lib pulse.c:242:(pulse_connect) PulseAudio: Unable to connect: Connection refused",
        "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'",
        "Cannot connect to server socket err = No such file or directory",
        "jack server is not running or cannot be started",
        "Expression 'ret' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 1736",
        "Expression 'x' failed in 'src/hostapi/jack/pa_jack.c', line: 820",
        "a line nobody marked",
    };
    struct TCase {
        std::string HostApi;
        std::vector<std::size_t> Kept;
    };
    for (const TCase& Case : std::vector<TCase>{
             {"JACK Audio Connection Kit", {2, 3, 5, 6}},
             {"ALSA", {0, 1, 4, 6}},
             {"OSS", {6}},
             // A host API with no mark of its own, or none: every line.
             {"PulseAudio", {0, 1, 2, 3, 4, 5, 6}},
             {"", {0, 1, 2, 3, 4, 5, 6}},
         }) {
        std::vector<std::string> Expected;
        for (const std::size_t Index : Case.Kept)
            Expected.push_back(Lines[Index]);
        EXPECT_EQ(LinesOfHost(Lines, Case.HostApi), Expected) << Case.HostApi;
    }
}

TEST(ChatterStore, KeepsTheFirstAndTheLatestLinesWithinItsBoundAndCountsTheRest)
{
    // Far more than the bound: a library repeating a line every period.
    auto Store = std::make_unique<TChatterStore>();
    constexpr int Lines = 200000;
    for (int Line = 0; Line < Lines; ++Line) {
        const std::string Text = "line " + std::to_string(Line) + " of a chatty library\n";
        Store->Append(Text.data(), Text.size());
    }
    const TKeptLines Kept = Store->Kept();
    EXPECT_EQ(Kept.Total, std::uint64_t(Lines));
    EXPECT_EQ(Kept.Omitted + Kept.Lines.size(), Kept.Total);
    std::size_t Bytes = 0;
    for (const std::string& Line : Kept.Lines)
        Bytes += Line.size() + 1;
    EXPECT_LE(Bytes, TChatterStore::HeadBytes + TChatterStore::TailBytes);
    ASSERT_GT(Kept.Lines.size(), 2u);
    EXPECT_EQ(Kept.Lines.front(), "line 0 of a chatty library");
    EXPECT_EQ(Kept.Lines.back(), "line 199999 of a chatty library");
    // Every kept line is whole, none cut where head or ring ended.
    for (const std::string& Line : Kept.Lines)
        EXPECT_NE(Line.find(" of a chatty library"), std::string::npos) << Line;

    // Within the bound, everything as written, the last line even without
    // its new line.
    TChatterStore Small;
    const std::string Text = "one\ntwo\nthree";
    Small.Append(Text.data(), Text.size());
    EXPECT_EQ(Small.Kept().Lines, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(Small.Kept().Total, 3u);
    EXPECT_EQ(Small.Kept().Omitted, 0u);
}

// The library's messages are held only where descriptors can be
// redirected into a pipe of the program's own.
#ifndef _WIN32
// In a child process, which the hold changes for good.
TEST(LibraryChatterDeathTest, HeldLinesStayInMemoryAndACrashStillShowsThem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // What the libraries write is held, not shown, and read back whole,
    // wherever temporary files would go.
    EXPECT_EXIT(
        {
            setenv("TMPDIR", "/nonexistent", 1);
            if (!HoldLibraryChatter())
                std::_Exit(3);
            const char Line[] = "held line\n";
            for (int I = 0; I < 1000; ++I)
                (void)!write(2, Line, sizeof Line - 1);
            const TKeptLines Held = HeldChatter();
            std::_Exit(Held.Total == 1000 && Held.Lines.size() == 1000 ? 0 : 4);
        },
        testing::ExitedWithCode(0), "^$");
    // A crash writes them to the real standard error before it ends.
    EXPECT_DEATH(
        {
            if (HoldLibraryChatter()) {
                const char Line[] = "said just before the end\n";
                (void)!write(2, Line, sizeof Line - 1);
                std::abort();
            }
        },
        "the audio libraries said before the end:\n(.|\n)*said just before the end");
}

// An assertion that fails inside a library call stops only the library
// thread: the call overruns its bound like one that hangs, and the process
// goes on to deliver its report, without waiting out the call's bound.
TEST(LibraryChatterDeathTest, AnAbortInsideALibraryCallLeavesTheCallHanging)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!HoldLibraryChatter())
                std::_Exit(3);
            TLibraryThread Library;
            const auto Start = std::chrono::steady_clock::now();
            const TCallResult Result = Library.Run(
                [] {
                    std::abort();
                    return paNoError;
                },
                std::chrono::seconds(30));
            // Without waiting out the bound: the call will never return.
            const bool Soon = std::chrono::steady_clock::now() - Start < std::chrono::seconds(5);
            std::_Exit(Result.Overran() && Library.Busy() && LibraryCallAborted() && Soon ? 0 : 4);
        },
        testing::ExitedWithCode(0), "^$");
}

#endif

} // namespace
