// SPDX-License-Identifier: MIT

#include "jack/LoopRun.h"

#include <unistd.h>

#include <algorithm>

#include "jack/JackServer.h"
#include "loopback/LoopFaults.h"

using namespace tandemo;

namespace {

// Splices two JACK clients into a running stream in place of its automatic connections, then
// judges the recording they made. BeginLoop finds the stream's ports, clears and rewires them, and
// starts the recorder and the feeder; EndLoop stops both and moves their results into the
// TLoopRun; CheckLoop analyses those results. The three must run in that order on one TLoopRun,
// which carries all their state. BeginLoop stops at the first failure and leaves its text in
// Problem, which CheckLoop tests before it looks at anything else.
std::string Joined(const std::vector<std::string>& Names)
{
    std::string Text;
    for (const std::string& Name : Names)
        Text += (Text.empty() ? "" : ", ") + Name;
    return Text.empty() ? "(none)" : Text;
}

// The ports of the running stream: every audio port that belongs neither to
// the server's device nor to the test, with the given direction, in channel
// order.
std::vector<std::string> StreamPorts(jack_client_t* Control, unsigned long Direction)
{
    std::vector<std::string> Names;
    const char** Ports = jack_get_ports(Control, nullptr, JACK_DEFAULT_AUDIO_TYPE, Direction);
    for (int I = 0; Ports != nullptr && Ports[I] != nullptr; ++I) {
        const std::string Name = Ports[I];
        // rfind with position 0 matches only at the start of the name, so this drops ports by
        // client prefix. The test's own clients must therefore keep names that begin with
        // "tandemo-", or their ports would be counted as the stream's.
        if (Name.rfind("system:", 0) != 0 && Name.rfind("tandemo-", 0) != 0)
            Names.push_back(Name);
    }
    // JACK allocates the list and leaves it to the caller to free; the names were copied into
    // strings above.
    jack_free(Ports);
    // The library numbers its ports: channel order is number order.
    const auto Number = [](const std::string& Name) {
        // Takes the digits after the last non-digit: "out_12" gives 12. A name must end in a
        // digit, since stol throws on an empty string.
        const std::size_t Digits = Name.find_last_not_of("0123456789");
        return std::stol(Name.substr(Digits + 1));
    };
    // Compares numbers, not text, because as text "out_10" would sort before "out_2" and swap
    // channels.
    std::sort(Names.begin(), Names.end(),
              [&](const std::string& A, const std::string& B) { return Number(A) < Number(B); });
    return Names;
}

} // namespace

void BeginLoop(TLoopRun& Run, jack_client_t*& Control)
{
    Run.ShownAt = MonotonicSeconds();
    // The caller keeps the control client between configurations, so only the first call opens it.
    // JackNoStartServer makes the open fail when no server runs instead of launching one.
    if (Control == nullptr) {
        Control = jack_client_open("tandemo-control", JackNoStartServer, nullptr);
        if (Control == nullptr) {
            Run.Problem = "cannot open the test's control client";
            return;
        }
    }
    Run.StreamInputs = StreamPorts(Control, JackPortIsInput);
    Run.StreamOutputs = StreamPorts(Control, JackPortIsOutput);
    if (Run.StreamInputs.size() != StreamChannels || Run.StreamOutputs.size() != StreamChannels) {
        Run.Problem = "the stream's ports are not two each way: in " + Joined(Run.StreamInputs) +
                      "; out " + Joined(Run.StreamOutputs);
        return;
    }
    for (const std::vector<std::string>* Side : {&Run.StreamInputs, &Run.StreamOutputs})
        for (const std::string& Port : *Side) {
            // The connections are noted before the next line removes them, as they can't be read
            // back afterwards.
            Run.AutoConnections.push_back(Port + " <-> " + Joined(ConnectionsOf(Control, Port)));
            jack_port_disconnect(Control, jack_port_by_name(Control, Port.c_str()));
        }

    // The process id keeps the client names apart from those of another test process on the same
    // server.
    const std::string Tag = std::to_string(getpid());
    Run.Feeder = std::make_unique<TFeeder>("tandemo-feed-" + Tag, RecordLength);
    Run.Recorder = std::make_unique<TRecorder>("tandemo-record-" + Tag, RecordLength);
    if (!Run.Feeder->Open() || !Run.Recorder->Open()) {
        Run.Problem = Run.Feeder->Failure() + Run.Recorder->Failure();
        return;
    }
    const std::vector<std::string> Feeds = Run.Feeder->PortNames();
    const std::vector<std::string> Records = Run.Recorder->PortNames();
    for (int Channel = 0; Channel < StreamChannels; ++Channel) {
        // Feeder channel N goes to stream input N, and stream output N to recorder channel N, so a
        // swapped channel in the recording comes from the stream and not from this wiring.
        if (jack_connect(Control, Feeds[Channel].c_str(), Run.StreamInputs[Channel].c_str()) != 0 ||
            jack_connect(Control, Run.StreamOutputs[Channel].c_str(), Records[Channel].c_str()) !=
                0) {
            Run.Problem = "cannot connect the test's clients to the stream";
            return;
        }
    }
    // Nothing else may mix into or listen on the stream's ports. The server
    // hands a changed graph to its clients with a later cycle, so a reading
    // taken right after the calls above may still show the old connections.
    const auto OnlyTheLoop = [&] {
        for (int Channel = 0; Channel < StreamChannels; ++Channel)
            if (ConnectionsOf(Control, Run.StreamInputs[Channel]) !=
                    std::vector<std::string>{Feeds[Channel]} ||
                ConnectionsOf(Control, Run.StreamOutputs[Channel]) !=
                    std::vector<std::string>{Records[Channel]})
                return false;
        return true;
    };
    // Looks again every 5 ms for at most 2 seconds; the check after the loop decides, so a graph
    // that settles at the very end still counts.
    const double Deadline = MonotonicSeconds() + 2.0;
    while (!OnlyTheLoop() && MonotonicSeconds() < Deadline)
        usleep(5000);
    if (!OnlyTheLoop()) {
        Run.Problem = "the stream's ports have other connections too";
        return;
    }
    // The feeder holds its sequence back until this recorder has started, so the recording begins
    // with silence and contains frame 0 of the sequence.
    Run.Recorder->Begin();
    Run.Feeder->Begin(*Run.Recorder);
}

void EndLoop(TLoopRun& Run)
{
    Run.Finished = true;
    // There are no clients when BeginLoop gave up before creating them; Finished is set all the
    // same.
    if (!Run.Feeder || !Run.Recorder)
        return;
    // Both callbacks must have stopped before the results are read. The feeder goes first, here
    // and in the resets below, because it holds a pointer to the recorder.
    Run.Feeder->Close();
    Run.Recorder->Close();
    Run.FeedStart = Run.Feeder->StartIndex();
    Run.Recorded = Run.Recorder->Recorded();
    Run.Skips = Run.Recorder->Skips();
    Run.Taken = Run.Recorder->Recording();
    Run.Feeder.reset();
    Run.Recorder.reset();
}

bool CheckLoop(const TLoopRun& Run, int Number, long& Delay)
{
    SCOPED_TRACE("configuration " + std::to_string(Number));
    EXPECT_EQ(Run.Problem, "");
    // Without a working loop there is nothing to analyse; Delay keeps the caller's value.
    if (!Run.Problem.empty())
        return false;
    EXPECT_EQ(Run.Recorded, RecordLength);

    const TLoopResult Result = AnalyseLoop(Run.Taken);
    const std::string Text = LoopResultText(Result);
    EXPECT_EQ(Result.Exact(), true) << Text;
    EXPECT_EQ(LoopFaults(Result, true), std::vector<std::string>{}) << Text;
    EXPECT_EQ(Result.LostFrames, 0) << Text;
    EXPECT_EQ(Result.InsertedFrames, 0) << Text;
    if (!Result.DelayFrames())
        return false;
    // The analysis counts from the start of the recording, which includes the silence before the
    // feeder began. With DelayFrames 1400 and FeedStart 256, Delay is 1144.
    Delay = long(*Result.DelayFrames()) - long(Run.FeedStart);
    return LoopFaults(Result, true).empty();
}
