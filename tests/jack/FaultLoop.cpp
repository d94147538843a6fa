// SPDX-License-Identifier: MIT

#include "jack/FaultLoop.h"

#include "jack/PortNames.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

// Drives the client from two threads. The constructor opens it, sends one impulse through a cable
// between its own ports to time the trip, then removes the cable. Poll, called again and again on
// the test's thread, splices the ports into each new stream and publishes that stream's index in
// Current; Run, on JACK's thread, notices the change, empties its ring and applies the matching
// fault. The threads meet in the atomics Phase, Back and Current, while Faults stays unchanged
// after construction, so Run reads it without a lock.
TFaultLoop::TFaultLoop(std::vector<TFault> List) : Faults(std::move(List))
{
    // Sized before the callback can run, so that Run never allocates.
    for (std::vector<float>& Channel : Held)
        Channel.assign(std::size_t(Ring), 0.0f);
    jack_status_t Status{};
    Client = jack_client_open("tandemo-fault-loop", JackNoStartServer, &Status);
    if (Client == nullptr)
        return;
    for (int C = 0; C < 2; ++C) {
        In[C] = jack_port_register(Client, ("in_" + std::to_string(C)).c_str(),
                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        Out[C] = jack_port_register(Client, ("out_" + std::to_string(C)).c_str(),
                                    JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    jack_set_process_callback(Client, Process, this);
    if (In[0] == nullptr || In[1] == nullptr || Out[0] == nullptr || Out[1] == nullptr ||
        jack_activate(Client) != 0) {
        // A null Client makes Open() false and keeps the destructor from closing it twice.
        jack_client_close(Client);
        Client = nullptr;
        return;
    }
    // What the client's own loop takes, through a cable from its output to
    // its input, before any stream is put in between.
    if (jack_connect(Client, jack_port_name(Out[0]), jack_port_name(In[0])) != 0)
        return;
    // From here the callback moves Phase on, 1 to 2 to 3. If 3 is not reached by the deadline,
    // FeedbackFrames keeps its -1.
    Phase.store(1, std::memory_order_release);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Phase.load(std::memory_order_acquire) != 3 &&
           std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (Phase.load(std::memory_order_acquire) == 3)
        FeedbackFrames = Back.load(std::memory_order_relaxed);
    Phase.store(0, std::memory_order_release);
    jack_disconnect(Client, jack_port_name(Out[0]), jack_port_name(In[0]));
}

TFaultLoop::~TFaultLoop()
{
    // Closing ends the callbacks, so it has to come before the members they use are destroyed.
    if (Client != nullptr)
        jack_client_close(Client);
}

int TFaultLoop::Process(jack_nframes_t Frames, void* Self)
{
    static_cast<TFaultLoop*>(Self)->Run(Frames);
    return 0;
}

void TFaultLoop::Run(jack_nframes_t Frames)
{
    const float* Got[2];
    float* Sent[2];
    for (int C = 0; C < 2; ++C) {
        // JACK may move port buffers between cycles, so the pointers are fetched anew each time.
        Got[C] = static_cast<const float*>(jack_port_get_buffer(In[C], Frames));
        Sent[C] = static_cast<float*>(jack_port_get_buffer(Out[C], Frames));
    }
    const int Measuring = Phase.load(std::memory_order_acquire);
    if (Measuring != 0) {
        std::fill(Sent[0], Sent[0] + Frames, 0.0f);
        std::fill(Sent[1], Sent[1] + Frames, 0.0f);
        const std::int64_t Now = jack_last_frame_time(Client);
        if (Measuring == 1) {
            Sent[0][0] = 1.0f;
            Back.store(Now, std::memory_order_relaxed);
            Phase.store(2, std::memory_order_release);
        } else if (Measuring == 2) {
            for (jack_nframes_t I = 0; I < Frames; ++I)
                if (Got[0][I] != 0.0f) {
                    // Back held the impulse's time and now gets the difference: sent at 6400 and
                    // found at I = 0 of the cycle starting at 6464, it gives 64. The release store
                    // of Phase publishes it.
                    Back.store(Now + I - Back.load(std::memory_order_relaxed),
                               std::memory_order_relaxed);
                    Phase.store(3, std::memory_order_release);
                    break;
                }
        }
        return;
    }
    const int Index = Current.load(std::memory_order_acquire);
    if (Index != Applied) {
        // A new stream: the loop starts empty, with the stream's fault.
        Applied = Index;
        for (std::vector<float>& Channel : Held)
            std::fill(Channel.begin(), Channel.end(), 0.0f);
        Written = Passed = Silence = 0;
        // Read starts below zero, so the first Delay frames come out silent: with 1000, frame 0
        // leaves when Passed is 1000.
        Read = Index >= 0 ? -Faults[std::size_t(Index)].Delay : 0;
    }
    if (Index < 0 || std::size_t(Index) >= Faults.size()) {
        std::fill(Sent[0], Sent[0] + Frames, 0.0f);
        std::fill(Sent[1], Sent[1] + Frames, 0.0f);
        return;
    }
    const TFault& Fault = Faults[std::size_t(Index)];
    // Input is stored before output is read, so with no delay a frame leaves in the iteration it
    // came in.
    for (jack_nframes_t I = 0; I < Frames; ++I) {
        for (int C = 0; C < 2; ++C)
            Held[C][std::size_t(Written % Ring)] = Got[C][I];
        ++Written;
        // Skipping uses up delay: with Delay and Drop 4410 at 35280, Read jumps from 30870 to
        // 35280, level with the input. A Drop larger than the delay would put Read past Written
        // and give silence until the input caught up.
        if (Fault.Drop > 0 && Passed == Fault.At)
            Read += Fault.Drop;
        if (Fault.Insert > 0 && Passed == Fault.At)
            Silence = Fault.Insert;
        // With Every 5000, frames are skipped at 2500, 7500 and so on, 200 ppm, each taking one
        // frame off the delay.
        if (Fault.Every > 0 && Passed % Fault.Every == Fault.Every / 2)
            Read += 1;
        const bool Quiet = Silence > 0;
        for (int C = 0; C < 2; ++C) {
            float Sample = 0.0f;
            if (!Quiet && Read >= 0 && Read < Written) {
                // Unity and inversion keep every other bit, as a digital
                // path does (arithmetic would quieten a signalling NaN).
                const float Carried = Held[C][std::size_t(Read % Ring)];
                if (Fault.Gain[C] == 1.0)
                    Sample = Carried;
                else if (Fault.Gain[C] == -1.0)
                    Sample =
                        std::bit_cast<float>(std::bit_cast<std::uint32_t>(Carried) ^ 0x8000'0000u);
                else
                    Sample = Carried * float(Fault.Gain[C]);
            }
            if (Fault.Noise > 0.0) {
                // Uniform noise of the given RMS, from a generator with no
                // state beyond one word.
                Random = Random * 6364136223846793005ull + 1442695040888963407ull;
                // The top 53 bits give a value from -0.5 up to 0.5, whose RMS is 1/sqrt(12); hence
                // the factor below. Noise 0.1 peaks near 0.173.
                const double Uniform = double(Random >> 11) / double(1ull << 53) - 0.5;
                Sample += float(Uniform * std::sqrt(12.0) * Fault.Noise);
            }
            Sent[C][I] = Sample;
        }
        // Read stands still during silence, so everything after it comes out Insert frames later.
        if (Quiet)
            --Silence;
        else
            ++Read;
        ++Passed;
    }
}

// Each early return leaves the state as it was, so the next call simply tries again.
void TFaultLoop::Poll()
{
    if (Client == nullptr)
        return;
    const std::vector<std::string> Outputs =
        PortNames(jack_get_ports(Client, "^PortAudio:out_", JACK_DEFAULT_AUDIO_TYPE, 0));
    const std::vector<std::string> Inputs =
        PortNames(jack_get_ports(Client, "^PortAudio:in_", JACK_DEFAULT_AUDIO_TYPE, 0));
    if (Outputs.size() != 2 || Inputs.size() != 2 || Joined.count(Inputs[0]) != 0)
        return;
    // The stream connects its ports to the server's own when it starts: the
    // loop goes in once that is done, in their place.
    for (const std::string& Input : Inputs) {
        jack_port_t* Port = jack_port_by_name(Client, Input.c_str());
        if (Port == nullptr || PortNames(jack_port_get_all_connections(Client, Port)).empty())
            return;
    }
    // JACK mixes all connections into an input, so a direct cable left in place would add the
    // unaltered signal to the loop's.
    for (const std::string& Port : Outputs) {
        jack_port_t* Handle = jack_port_by_name(Client, Port.c_str());
        if (Handle != nullptr)
            for (const std::string& To : PortNames(jack_port_get_all_connections(Client, Handle)))
                jack_disconnect(Client, Port.c_str(), To.c_str());
    }
    for (const std::string& Port : Inputs) {
        jack_port_t* Handle = jack_port_by_name(Client, Port.c_str());
        if (Handle != nullptr)
            for (const std::string& From : PortNames(jack_port_get_all_connections(Client, Handle)))
                jack_disconnect(Client, From.c_str(), Port.c_str());
    }
    // Channel order is number order.
    const auto ByNumber = [](const std::string& A, const std::string& B) {
        return PortOrdinal(A) < PortOrdinal(B);
    };
    std::vector<std::string> Os = Outputs, Is = Inputs;
    std::sort(Os.begin(), Os.end(), ByNumber);
    std::sort(Is.begin(), Is.end(), ByNumber);
    // Published before the cables go in, so the stream's sound meets its own fault from the start.
    Current.store(Taken, std::memory_order_release);
    for (int C = 0; C < 2; ++C) {
        jack_connect(Client, Os[std::size_t(C)].c_str(), jack_port_name(In[C]));
        jack_connect(Client, jack_port_name(Out[C]), Is[std::size_t(C)].c_str());
    }
    Joined.insert(Inputs[0]);
    ++Taken;
}
