// SPDX-License-Identifier: MIT

#include "LoopClients.h"

#include <cstdio>
#include <cstring>

namespace {

// Values a floating-point copy could alter, each at a bit pattern of its own.
constexpr std::uint32_t Specials[] = {
    0x8000'0000u, // negative zero
    0x0000'0001u, // the smallest denormal
    0x807F'FFFFu, // the largest negative denormal
    0x7F80'0000u, // positive infinity
    0xFF80'0000u, // negative infinity
    0x7F80'0001u, // signalling NaN, smallest payload
    0xFFA5'A5A5u, // negative signalling NaN with a payload
    0x7FC0'1234u, // quiet NaN with a payload
};
constexpr std::uint32_t SpecialCount = sizeof(Specials) / sizeof(Specials[0]);

// Copies Frames samples of one channel. Samples move as bit patterns, never
// through float registers.
void CopyPatterns(void* To, const void* From, jack_nframes_t Frames) TANDEMO_NONBLOCKING
{
    std::memcpy(To, From, Frames * sizeof(std::uint32_t));
}

void FillSequence(float* To, int Channel, std::uint32_t First, std::uint32_t Length,
                  jack_nframes_t Frames) TANDEMO_NONBLOCKING
{
    for (jack_nframes_t I = 0; I < Frames; ++I) {
        const std::uint32_t Frame = First + I;
        const std::uint32_t Bits = Frame < Length ? SequenceSample(Channel, Frame) : 0u;
        std::memcpy(To + I, &Bits, sizeof Bits);
    }
}

} // namespace

std::uint32_t SequenceSample(int Channel, std::uint32_t Frame) TANDEMO_NONBLOCKING
{
    if (Frame % 8 == 7) {
        // Channel 1 runs through the specials half a round behind channel 0.
        const std::uint32_t Index = (Frame / 8 + std::uint32_t(Channel) * 4) % SpecialCount;
        return Specials[Index];
    }
    // Exponent 128 (values in [2, 4)): bit 22 holds the channel, bits 0-21
    // the frame.
    return 0x4000'0000u | (std::uint32_t(Channel) << 22) | (Frame & 0x3F'FFFFu);
}

std::string Hex(std::uint32_t Bits)
{
    char Text[11];
    std::snprintf(Text, sizeof Text, "0x%08x", unsigned(Bits));
    return Text;
}

std::string SpecialPatternsText()
{
    std::string Text;
    for (const std::uint32_t Bits : Specials)
        Text += (Text.empty() ? "" : " ") + Hex(Bits);
    return Text;
}

TLoopClient::TLoopClient(const std::string& Name, bool Outputs)
{
    jack_status_t Status{};
    Client = jack_client_open(Name.c_str(), jack_options_t(JackNoStartServer | JackUseExactName),
                              &Status);
    if (Client == nullptr) {
        Reason = "cannot open JACK client " + Name + ", status " + std::to_string(int(Status));
        return;
    }
    for (int Channel = 0; Channel < LoopChannels; ++Channel) {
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
    return 0;
}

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

TFeeder::TFeeder(const std::string& Name, std::uint32_t Frames)
    : TLoopClient(Name, true), Length(Frames)
{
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

void TFeeder::Process(jack_nframes_t Frames)
{
    const TRecorder* Recorder = Paced.load(std::memory_order_acquire);
    if (!Started.load(std::memory_order_relaxed) && Recorder != nullptr && Recorder->HasStarted()) {
        Position = 0;
        Start.store(Recorder->Recorded(), std::memory_order_release);
        Started.store(true, std::memory_order_release);
    }
    const bool Playing = Started.load(std::memory_order_relaxed);
    for (int Channel = 0; Channel < LoopChannels; ++Channel) {
        auto* Out = static_cast<float*>(jack_port_get_buffer(Ports[Channel], Frames));
        // Before the start the sequence is all silence: frames past its end.
        FillSequence(Out, Channel, Playing ? Position : Length, Length, Frames);
    }
    if (!Playing)
        return;
    Position = Position + Frames < Length ? Position + Frames : Length;
    if (Position >= Length)
        Done.store(true, std::memory_order_release);
}

TRecorder::TRecorder(const std::string& Name, std::uint32_t Frames)
    : TLoopClient(Name, false), Capacity(Frames)
{
    for (std::vector<std::uint32_t>& Channel : Taken)
        Channel.assign(Capacity, 0u);
    if (Client != nullptr && jack_activate(Client) != 0) {
        Reason = "cannot activate " + Name;
        Close();
    }
}

TRecorder::~TRecorder()
{
    Close();
}

void TRecorder::Process(jack_nframes_t Frames)
{
    const jack_nframes_t Now = jack_last_frame_time(Client);
    if (!Started.load(std::memory_order_relaxed)) {
        if (!Requested.load(std::memory_order_acquire))
            return;
        Expected = Now;
        Started.store(true, std::memory_order_release);
    }
    const std::uint32_t Done = Count.load(std::memory_order_relaxed);
    if (Done >= Capacity)
        return;
    if (Now != Expected)
        Skipped.fetch_add(1, std::memory_order_relaxed);
    Expected = Now + Frames;
    const jack_nframes_t Take = Frames < Capacity - Done ? Frames : Capacity - Done;
    for (int Channel = 0; Channel < LoopChannels; ++Channel)
        CopyPatterns(Taken[Channel].data() + Done, jack_port_get_buffer(Ports[Channel], Frames),
                     Take);
    Count.store(Done + Take, std::memory_order_release);
}

std::vector<std::string> ConnectionsOf(jack_client_t* Client, const std::string& Port)
{
    std::vector<std::string> Names;
    jack_port_t* Handle = jack_port_by_name(Client, Port.c_str());
    if (Handle == nullptr)
        return Names;
    const char** Connections = jack_port_get_all_connections(Client, Handle);
    for (int I = 0; Connections != nullptr && Connections[I] != nullptr; ++I)
        Names.emplace_back(Connections[I]);
    jack_free(Connections);
    return Names;
}
