// SPDX-License-Identifier: MIT

// The test's ears and mouth on the private PipeWire server, run as a JACK
// client of PipeWire's own JACK library (under pw-jack): it feeds the test
// sequence into the null source's input and records the null sink's monitor
// while a stream runs between the two.
//
//     pipewire_loop_probe SEQUENCE_FRAMES RECORD_FRAMES RESULT_FILE SECONDS
//
// It waits until the session manager has linked a stream to both nodes, then
// starts the recorder and, in the same period, the sequence. The result file
// holds four 32-bit words (the recorded frame count at which the sequence
// started, the frames recorded, the periods whose frame time jumped, the
// milliseconds it waited for the links), then the recorded patterns of each
// channel. Everything else goes to the standard error. Exits 1 on a failure,
// and gives up after SECONDS.

#include <jack/jack.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "jack/LoopClients.h"

using namespace tandemo;

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int Fail(const std::string& What)
{
    std::fprintf(stderr, "probe: %s\n", What.c_str());
    return 1;
}

std::vector<std::string> Ports(jack_client_t* Client, const std::string& Pattern,
                               unsigned long Direction)
{
    std::vector<std::string> Names;
    const char** Found =
        jack_get_ports(Client, Pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, Direction);
    for (int I = 0; Found != nullptr && Found[I] != nullptr; ++I)
        Names.emplace_back(Found[I]);
    jack_free(Found);
    return Names;
}

std::string Joined(const std::vector<std::string>& Names)
{
    std::string Text;
    for (const std::string& Name : Names)
        Text += (Text.empty() ? "" : ", ") + Name;
    return Text.empty() ? "(none)" : Text;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5)
        return Fail("usage: pipewire_loop_probe SEQUENCE_FRAMES RECORD_FRAMES RESULT_FILE SECONDS");
    const auto Length = std::uint32_t(std::strtoul(argv[1], nullptr, 10));
    const auto Capacity = std::uint32_t(std::strtoul(argv[2], nullptr, 10));
    const std::string ResultFile = argv[3];
    const double Deadline = Now() + std::atof(argv[4]);

    TFeeder Feeder("tandemo-feed", Length);
    TRecorder Recorder("tandemo-record", Capacity);
    if (!Feeder.Open() || !Recorder.Open())
        return Fail(Feeder.Failure() + Recorder.Failure());
    jack_client_t* Client = Feeder.Handle();

    // The nodes' ports carry the nodes' descriptions; FL sorts before FR.
    const std::vector<std::string> SourceIn =
        Ports(Client, "^tandemo-source:input_", JackPortIsInput);
    const std::vector<std::string> SinkMonitor =
        Ports(Client, "^tandemo-sink:monitor_", JackPortIsOutput);
    if (SourceIn.size() != StreamChannels || SinkMonitor.size() != StreamChannels)
        return Fail("the null nodes' ports are not there: " + Joined(SourceIn) + "; " +
                    Joined(SinkMonitor));
    const std::vector<std::string> Feeds = Feeder.PortNames();
    const std::vector<std::string> Records = Recorder.PortNames();
    for (int Channel = 0; Channel < StreamChannels; ++Channel)
        if (jack_connect(Client, Feeds[Channel].c_str(), SourceIn[Channel].c_str()) != 0 ||
            jack_connect(Client, SinkMonitor[Channel].c_str(), Records[Channel].c_str()) != 0)
            return Fail("cannot connect to the null nodes");

    // The stream is linked once the source's capture ports and the sink's
    // playback ports each have a peer.
    const double Began = Now();
    std::vector<std::string> Captured, Played;
    for (;;) {
        Captured = ConnectionsOf(Client, "tandemo-source:capture_FL");
        Played = ConnectionsOf(Client, "tandemo-sink:playback_FL");
        if (!Captured.empty() && !Played.empty())
            break;
        if (Now() > Deadline)
            return Fail("no stream was linked to the null nodes: capture " + Joined(Captured) +
                        "; playback " + Joined(Played));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto Linked = std::uint32_t((Now() - Began) * 1000.0);
    std::fprintf(stderr, "probe: stream linked after %u ms: source -> %s; %s -> sink\n", Linked,
                 Joined(Captured).c_str(), Joined(Played).c_str());

    Recorder.Begin();
    Feeder.Begin(Recorder);
    while (!Recorder.Full()) {
        if (Now() > Deadline)
            return Fail("the recorder took down only " + std::to_string(Recorder.Recorded()) +
                        " of " + std::to_string(Capacity) + " frames");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Feeder.Close();
    Recorder.Close();

    std::FILE* Out = std::fopen(ResultFile.c_str(), "wb");
    if (Out == nullptr)
        return Fail("cannot write " + ResultFile);
    const std::uint32_t Header[] = {Feeder.StartIndex(), Recorder.Recorded(), Recorder.Skips(),
                                    Linked};
    bool Written = std::fwrite(Header, sizeof Header, 1, Out) == 1;
    const TLoopRecording Taken = Recorder.Recording();
    for (const std::vector<std::uint32_t>& Channel : Taken.Samples)
        Written = Written && std::fwrite(Channel.data(), sizeof(std::uint32_t), Channel.size(),
                                         Out) == Channel.size();
    Written = std::fclose(Out) == 0 && Written;
    return Written ? 0 : Fail("cannot write " + ResultFile);
}
