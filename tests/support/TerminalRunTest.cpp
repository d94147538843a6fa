// SPDX-License-Identifier: MIT

// The terminal runner with a shell as the child: which of its streams are a
// terminal, every byte of a progress line redrawn in place, its exit status,
// and a child that outlives its bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/Scratch.h"
#include "support/TerminalRun.h"

namespace {

TTerminalRun Shell(const std::string& Script, const TTerminalStreams& On, double Bound = 20.0)
{
    TTerminalRun Run = RunOnTerminal({"sh", "-c", Script}, Bound, On);
    EXPECT_EQ(Run.Failure, "");
    return Run;
}

// Each stream says on itself what it is, as isatty(3) in the child sees it.
constexpr const char* SayWhatEachStreamIs =
    "if [ -t 0 ]; then i=tty; else i=none; fi;"
    "if [ -t 1 ]; then echo \"out:tty in:$i\"; else echo \"out:pipe in:$i\"; fi;"
    "if [ -t 2 ]; then echo err:tty >&2; else echo err:pipe >&2; fi";

struct TStreamsRow {
    std::string Name;
    TTerminalStreams On;
    std::string Terminal;
    std::string Out;
    std::string Err;
};

class TerminalStreams : public testing::TestWithParam<TStreamsRow> {};

TEST_P(TerminalStreams, AreTheTerminalOnlyWhereAsked)
{
    const TStreamsRow& Row = GetParam();
    const TTerminalRun Run = Shell(SayWhatEachStreamIs, Row.On);
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Terminal, Row.Terminal);
    EXPECT_EQ(Run.Out, Row.Out);
    EXPECT_EQ(Run.Err, Row.Err);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TerminalStreams,
    testing::Values(
        TStreamsRow{"ErrorOnly", {}, "err:tty\n", "out:pipe in:none\n", ""},
        TStreamsRow{
            "OutputOnly", {.Output = true, .Error = false}, "out:tty in:none\n", "", "err:pipe\n"},
        TStreamsRow{"AllThree",
                    {.Input = true, .Output = true, .Error = true},
                    "out:tty in:tty\nerr:tty\n",
                    "",
                    ""}),
    [](const testing::TestParamInfo<TStreamsRow>& Row) { return Row.param.Name; });

// A progress line redrawn many times, far more than a terminal's buffer
// holds, then a last line, and the child gone at once: every byte is read,
// as written, with its carriage returns, erase-line sequences and a newline
// not turned into "\r\n"; the exit status comes back.
TEST(TerminalRun, ReadsAProgressLineWholeAndRaw)
{
    const int Steps = 20000;
    const TTerminalRun Run = Shell("i=0; while [ $i -lt " + std::to_string(Steps) +
                                       " ]; do printf '\\r\\033[Kstep %d' $i >&2; i=$((i+1)); done;"
                                       "printf '\\r\\033[Kdone\\n' >&2; exit 3",
                                   {});
    std::string Expected;
    for (int Step = 0; Step < Steps; ++Step)
        Expected += "\r\x1b[Kstep " + std::to_string(Step);
    Expected += "\r\x1b[Kdone\n";
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Terminal.size(), Expected.size());
    EXPECT_TRUE(Run.Terminal == Expected)
        << "the bytes differ from the first "
        << std::mismatch(Expected.begin(), Expected.end(), Run.Terminal.begin(), Run.Terminal.end())
                   .first -
               Expected.begin()
        << " on";
}

// The window size a program asks its terminal for.
TEST(TerminalRun, ReportsTheWindowSizeAsked)
{
    const TTerminalRun Run = Shell("stty size <&2", {.Columns = 132, .Rows = 40});
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Out, "40 132\n");
}

// A child that does not end within its bound, with a child of its own that
// holds the terminal: both are killed, what came so far is kept, and the
// runner returns soon after the bound.
TEST(TerminalRun, KillsTheGroupOfAChildThatOutlivesItsBound)
{
    const TTerminalRun Run = Shell("sleep 60 & echo $!; echo started >&2; wait", {}, 1.0);
    EXPECT_EQ(Run.Status, -1);
    EXPECT_EQ(Run.Terminal, "started\n");
    EXPECT_LT(Run.Seconds, 5.0);
    ASSERT_FALSE(Run.Out.empty());
    const pid_t Sleeper = pid_t(std::stol(Run.Out));
    // Killed, it may stay a zombie for a moment until its new parent reaps
    // it (or for good, under a first process that reaps nothing).
    bool Gone = false;
    for (int Look = 0; Look < 200 && !Gone; ++Look) {
        const std::string Stat = ReadFile("/proc/" + std::to_string(Sleeper) + "/stat");
        const std::size_t Close = Stat.rfind(')');
        Gone = Stat.empty() || (Close != std::string::npos && Stat.compare(Close, 3, ") Z") == 0);
        if (!Gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Gone) << "sleep " << Sleeper << " outlived the run";
}

} // namespace
