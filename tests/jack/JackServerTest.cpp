// SPDX-License-Identifier: MIT

// The tests' private JACK server at the rate, period and channel counts it
// is asked for, as a client on it sees them: what the server reports, the
// ports it offers, and how many frames it really runs through a second.

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "jack/JackServer.h"
#include "support/Process.h"
#include "support/Scratch.h"

namespace {

testing::Environment* const Leftovers = testing::AddGlobalTestEnvironment(new TJackLeftovers);

// What a client on the server sees of it.
struct TServerView {
    bool Opened = false;
    int Rate = 0;
    int BufferSize = 0;
    int CapturePorts = 0;
    int PlaybackPorts = 0;
    // Frames the server ran through per second of the wall clock.
    double FramesPerSecond = 0.0;
};

int CountPorts(jack_client_t* Client, unsigned long Flags)
{
    const char** Ports = jack_get_ports(Client, "^system:", nullptr, Flags);
    int Count = 0;
    for (const char** Port = Ports; Port != nullptr && *Port != nullptr; ++Port)
        ++Count;
    jack_free(Ports);
    return Count;
}

std::atomic<long long> FramesSeen{0};
static_assert(std::atomic<long long>::is_always_lock_free);

int CountFrames(jack_nframes_t Frames, void*)
{
    FramesSeen.fetch_add(Frames, std::memory_order_relaxed);
    return 0;
}

TServerView ViewOf(const std::string& ServerName)
{
    TServerView View;
    jack_status_t Status{};
    jack_client_t* Client =
        jack_client_open("tandemo-view", jack_options_t(JackNoStartServer | JackServerName),
                         &Status, ServerName.c_str());
    if (Client == nullptr)
        return View;
    View.Opened = true;
    View.Rate = int(jack_get_sample_rate(Client));
    View.BufferSize = int(jack_get_buffer_size(Client));
    // The server's capture ports are the outputs a client reads from.
    View.CapturePorts = CountPorts(Client, JackPortIsPhysical | JackPortIsOutput);
    View.PlaybackPorts = CountPorts(Client, JackPortIsPhysical | JackPortIsInput);

    FramesSeen = 0;
    jack_set_process_callback(Client, CountFrames, nullptr);
    if (jack_activate(Client) == 0) {
        // From the first period on, so that the start does not count.
        const double Bound = MonotonicSeconds() + 5.0;
        while (FramesSeen.load() == 0 && MonotonicSeconds() < Bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const long long FirstFrames = FramesSeen.load();
        const double First = MonotonicSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const long long Frames = FramesSeen.load() - FirstFrames;
        View.FramesPerSecond = double(Frames) / (MonotonicSeconds() - First);
        jack_deactivate(Client);
    }
    jack_client_close(Client);
    return View;
}

// The server as a client sees it is the one asked for, and it runs in real
// time at its own rate: a wait between periods left at the default's would
// run a 256-frame period 3.7 times too fast.
void ExpectRunsAt(const TJackServer& Server, const TJackServerOptions& Asked)
{
    EXPECT_EQ(Server.Rate(), Asked.Rate);
    EXPECT_EQ(Server.PeriodFrames(), Asked.Period);
    EXPECT_EQ(Server.CaptureChannels(), Asked.CaptureChannels);
    EXPECT_EQ(Server.PlaybackChannels(), Asked.PlaybackChannels);
    const TServerView View = ViewOf(Server.Name());
    ASSERT_TRUE(View.Opened) << Server.CommandLine() << "\n" << Server.Log();
    EXPECT_EQ(View.Rate, Asked.Rate) << Server.CommandLine();
    EXPECT_EQ(View.BufferSize, Asked.Period) << Server.CommandLine();
    EXPECT_EQ(View.CapturePorts, Asked.CaptureChannels) << Server.CommandLine();
    EXPECT_EQ(View.PlaybackPorts, Asked.PlaybackChannels) << Server.CommandLine();
    // The dummy backend waits a whole number of microseconds and then runs
    // the period: a little slower than real time, never faster.
    EXPECT_GT(View.FramesPerSecond, 0.8 * Asked.Rate) << Server.CommandLine();
    EXPECT_LT(View.FramesPerSecond, 1.05 * Asked.Rate) << Server.CommandLine();
}

struct TServerRow {
    std::string Name;
    TJackServerOptions Options;
};

class JackServerAt : public testing::TestWithParam<TServerRow> {};

TEST_P(JackServerAt, RunsAtTheRatePeriodAndChannelsAsked)
{
    TScratchDir Scratch;
    TJackServer Server(Scratch, GetParam().Options);
    ASSERT_TRUE(Server.Start()) << Server.Failure();
    ExpectRunsAt(Server, GetParam().Options);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, JackServerAt,
    testing::Values(
        TServerRow{"Rate48000Period256", {.Rate = 48000, .Period = 256}},
        TServerRow{"Rate48000Period128", {.Rate = 48000, .Period = 128}},
        TServerRow{"Rate96000Period512FourInSixOut",
                   {.Rate = 96000, .Period = 512, .CaptureChannels = 4, .PlaybackChannels = 6}}),
    [](const testing::TestParamInfo<TServerRow>& Row) { return Row.param.Name; });

// The servers the other tests start without options keep the rate and
// period those tests were written for.
TEST(JackServer, WithoutOptionsRunsAtTheDefaultRateAndPeriod)
{
    TScratchDir Scratch;
    TJackServer Server(Scratch, 3);
    ASSERT_TRUE(Server.Start()) << Server.Failure();
    ExpectRunsAt(Server, {.Rate = TJackServer::SampleRate,
                          .Period = TJackServer::Period,
                          .CaptureChannels = 3,
                          .PlaybackChannels = 3});
    EXPECT_EQ(TJackServer::SampleRate, 44100);
    EXPECT_EQ(TJackServer::Period, 64);
}

} // namespace
