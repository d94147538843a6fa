// SPDX-License-Identifier: MIT

#include "jack/PortLoop.h"

#include "jack/PortNames.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

// Runs a small JACK client that does two separate jobs: it times an impulse through its own pair
// of ports, and it rewires PortAudio's ports into a loop. For the timing, FeedbackDelay arms Phase
// and waits while the realtime callback sends the impulse, spots its return and stores the delay;
// the two threads share only atomics. The rewiring happens in Poll, on the caller's thread, and
// has to be called repeatedly because stream ports appear and get connected over time. If setup
// fails, Client stays null and both jobs do nothing.
TPortLoop::TPortLoop()
{
    jack_status_t Status{};
    Client = jack_client_open("tandemo-loop-cable", JackNoStartServer, &Status);
    if (Client == nullptr)
        return;
    Out = jack_port_register(Client, "feedback_out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    In = jack_port_register(Client, "feedback_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // The callback has to be set before activation, and the ports can be connected only after it,
    // which fixes the order of these calls.
    jack_set_process_callback(Client, Process, this);
    if (Out == nullptr || In == nullptr || jack_activate(Client) != 0 ||
        jack_connect(Client, jack_port_name(Out), jack_port_name(In)) != 0) {
        jack_client_close(Client);
        Client = nullptr;
    }
}

TPortLoop::~TPortLoop()
{
    if (Client != nullptr)
        jack_client_close(Client);
}

int TPortLoop::Process(jack_nframes_t Frames, void* Self)
{
    auto& Loop = *static_cast<TPortLoop*>(Self);
    auto* Sent = static_cast<float*>(jack_port_get_buffer(Loop.Out, Frames));
    const auto* Back = static_cast<const float*>(jack_port_get_buffer(Loop.In, Frames));
    // An output buffer may hold old data, so each period starts from silence; otherwise leftovers
    // could come back and pass for the impulse.
    std::fill(Sent, Sent + Frames, 0.0f);
    const std::int64_t Now = jack_last_frame_time(Loop.Client);
    const int Phase = Loop.Phase.load(std::memory_order_acquire);
    if (Phase == 2) {
        for (jack_nframes_t I = 0; I < Frames; ++I)
            if (Back[I] != 0.0f) {
                Loop.Delay.store(Now + I - Loop.SentAt.load(std::memory_order_relaxed),
                                 std::memory_order_relaxed);
                // The release store comes after Delay is written, so a thread that reads phase 3
                // also sees the finished value.
                Loop.Phase.store(3, std::memory_order_release);
                break;
            }
    } else if (Phase == 1) {
        // The impulse sits on the period's first frame, which is why its send time is simply Now.
        Sent[0] = 1.0f;
        Loop.SentAt.store(Now, std::memory_order_relaxed);
        Loop.Phase.store(2, std::memory_order_release);
    }
    return 0;
}

std::optional<std::int64_t> TPortLoop::FeedbackDelay(double Seconds)
{
    if (Client == nullptr)
        return std::nullopt;
    // From here the callback moves Phase on from 1 to 2 to 3, at most one step per period, so the
    // result takes at least two periods.
    Phase.store(1, std::memory_order_release);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
    while (Phase.load(std::memory_order_acquire) != 3) {
        if (std::chrono::steady_clock::now() > Deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Delay.load(std::memory_order_relaxed);
}

void TPortLoop::Poll()
{
    if (Client == nullptr)
        return;
    const std::vector<std::string> Outputs =
        PortNames(jack_get_ports(Client, "^PortAudio:out_", JACK_DEFAULT_AUDIO_TYPE, 0));
    for (const std::string& Input :
         PortNames(jack_get_ports(Client, "^PortAudio:in_", JACK_DEFAULT_AUDIO_TYPE, 0))) {
        // Ports pair up by their trailing number, not by list position: in_3 gets out_3 whatever
        // order JACK lists them in.
        const auto Output = std::find_if(Outputs.begin(), Outputs.end(), [&](const std::string& O) {
            return PortOrdinal(O) == PortOrdinal(Input);
        });
        jack_port_t* Port = jack_port_by_name(Client, Input.c_str());
        // An input that is already looped is skipped, or the code below would take its cable out
        // and put it back on each call.
        if (Output == Outputs.end() || Port == nullptr || Looped.count(Input) != 0)
            continue;
        // The stream connects its ports to the server's own when it starts,
        // after they appear: the cable goes in once that is done, or JACK
        // would mix the capture into the loop and change what comes back.
        const std::vector<std::string> Sources =
            PortNames(jack_port_get_all_connections(Client, Port));
        if (Sources.empty())
            continue;
        // Every present source goes before the cable is connected, since JACK sums all the sources
        // of an input.
        for (const std::string& From : Sources)
            jack_disconnect(Client, From.c_str(), Input.c_str());
        if (jack_connect(Client, Output->c_str(), Input.c_str()) == 0)
            Looped.insert(Input);
    }
}
