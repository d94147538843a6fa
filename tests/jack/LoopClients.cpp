// SPDX-License-Identifier: MIT

#include "jack/LoopClients.h"

#include <cstring>

using namespace tandemo;

namespace {

// The program's recorder is sized by the frame; the test's clients do not
// need its rate.
constexpr double AnyRate = 44100.0;

} // namespace

// Activation is left to the derived constructors, because the callback needs members that do not
// exist yet while this one runs. On failure Client ends up null and Reason says why.
TLoopClient::TLoopClient(const std::string& Name, bool Outputs)
{
    jack_status_t Status{};
    // With these options the open fails when no server runs, instead of launching one, and when
    // the name is taken, instead of getting an altered one.
    Client = jack_client_open(Name.c_str(), jack_options_t(JackNoStartServer | JackUseExactName),
                              &Status);
    if (Client == nullptr) {
        Reason = "cannot open JACK client " + Name + ", status " + std::to_string(int(Status));
        return;
    }
    for (int Channel = 0; Channel < StreamChannels; ++Channel) {
        const std::string Port = (Outputs ? "out_" : "in_") + std::to_string(Channel + 1);
        Ports[Channel] = jack_port_register(Client, Port.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                            Outputs ? JackPortIsOutput : JackPortIsInput, 0);
        if (Ports[Channel] == nullptr) {
            Reason = "cannot register " + Port;
            Close();
            return;
        }
    }
    jack_set_process_callback(Client, &TLoopClient::ProcessThunk, this);
}

TLoopClient::~TLoopClient()
{
    Close();
}

int TLoopClient::ProcessThunk(jack_nframes_t Frames, void* Self)
{
    static_cast<TLoopClient*>(Self)->Process(Frames);
    // A nonzero return would make JACK drop the client from its graph.
    return 0;
}

// May be called repeatedly: Client is null after the first call, so the base destructor's call
// does nothing once a derived destructor has closed it.
void TLoopClient::Close()
{
    if (Client == nullptr)
        return;
    jack_deactivate(Client);
    jack_client_close(Client);
    Client = nullptr;
}

std::vector<std::string> TLoopClient::PortNames() const
{
    std::vector<std::string> Names;
    for (jack_port_t* Port : Ports)
        if (Port != nullptr)
            Names.emplace_back(jack_port_name(Port));
    return Names;
}

TFeeder::TFeeder(const std::string& Name, std::uint32_t Length)
    : TLoopClient(Name, true), Player(TLoopSignal::Patterns, AnyRate, TLoopFrames{Length})
{
    TDuplexSetup Layout;
    Layout.OutputNonInterleaved = true;
    Layout.OutputChannels = StreamChannels;
    // The player must be laid out before jack_activate, since Process may run from then on.
    Player.Restart(Layout);
    if (Client != nullptr && jack_activate(Client) != 0) {
        Reason = "cannot activate " + Name;
        Close();
    }
}

TFeeder::~TFeeder()
{
    // The callback reads members of this class: stop it before they go.
    Close();
}

// Plays silence until the recorder in Paced has started, then plays from the first frame of that
// period on.
void TFeeder::Process(jack_nframes_t Frames)
{
    const TRecorder* Recorder = Paced.load(std::memory_order_acquire);
    if (!Started.load(std::memory_order_relaxed) && Recorder != nullptr && Recorder->HasStarted()) {
        // Start is stored before Started, so a thread that sees Started with acquire order also
        // sees the recorder's count at which playing began.
        Start.store(Recorder->Recorded(), std::memory_order_release);
        Started.store(true, std::memory_order_release);
    }
    void* Out[StreamChannels];
    for (int Channel = 0; Channel < StreamChannels; ++Channel)
        Out[Channel] = jack_port_get_buffer(Ports[Channel], Frames);
    if (!Started.load(std::memory_order_relaxed)) {
        // JACK does not clear output buffers, so silence has to be written.
        for (void* Buffer : Out)
            std::memset(Buffer, 0, Frames * sizeof(float));
        return;
    }
    // The player counts what it plays as recorded, with no input to take.
    Player.Process(nullptr, Out, Frames);
    if (Player.Full())
        Done.store(true, std::memory_order_release);
}

TRecorder::TRecorder(const std::string& Name, std::uint32_t Capacity)
    : TLoopClient(Name, false), Taken(TLoopSignal::Patterns, AnyRate, TLoopFrames{Capacity})
{
    TDuplexSetup Layout;
    Layout.InputNonInterleaved = true;
    Layout.InputChannels = StreamChannels;
    Taken.Restart(Layout);
    if (Client != nullptr && jack_activate(Client) != 0) {
        Reason = "cannot activate " + Name;
        Close();
    }
}

TRecorder::~TRecorder()
{
    // The callback uses Taken, which is gone by the time the base destructor runs.
    Close();
}

void TRecorder::Process(jack_nframes_t Frames)
{
    const jack_nframes_t Now = jack_last_frame_time(Client);
    if (!Started.load(std::memory_order_relaxed)) {
        if (!Requested.load(std::memory_order_acquire))
            return;
        // The first period sets its own expectation, so it never counts as a gap.
        Expected = Now;
        Started.store(true, std::memory_order_release);
    }
    // Gaps after the recording is full are not counted.
    if (Taken.Full())
        return;
    // Counts gaps, not lost frames: after a 64-frame period at 1000, Expected is 1064; a period at
    // 1128 adds one, and Expected moves on to 1192.
    if (Now != Expected)
        Skipped.fetch_add(1, std::memory_order_relaxed);
    Expected = Now + Frames;
    // JACK's ports are PortAudio's non-interleaved layout: one block per
    // channel.
    const void* In[StreamChannels];
    for (int Channel = 0; Channel < StreamChannels; ++Channel)
        In[Channel] = jack_port_get_buffer(Ports[Channel], Frames);
    Taken.Process(In, nullptr, Frames);
}

// An unknown port and an unconnected one both give an empty list.
std::vector<std::string> ConnectionsOf(jack_client_t* Client, const std::string& Port)
{
    std::vector<std::string> Names;
    jack_port_t* Handle = jack_port_by_name(Client, Port.c_str());
    if (Handle == nullptr)
        return Names;
    // Unlike jack_port_get_connections, this also works for ports of other clients; it returns
    // null when there are no connections.
    const char** Connections = jack_port_get_all_connections(Client, Handle);
    for (int I = 0; Connections != nullptr && Connections[I] != nullptr; ++I)
        Names.emplace_back(Connections[I]);
    jack_free(Connections);
    return Names;
}
