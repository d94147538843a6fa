// SPDX-License-Identifier: MIT

#include "fakepa/FakePortAudio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace FakePa {
namespace {

// Runs a make-believe audio library whose whole state is one scripted world in memory. Reset
// installs a script, and a recorded library call then takes the world's lock, is logged, picks up
// its scripted result and does its work only if that is success. Opening a stream adds a lasting
// record and a LiveStream whose address is the handle; starting it launches a thread that feeds
// numbered samples to the callback and counts into the record. That thread takes the world's lock
// to count, so whoever joins it must have let go of the lock first. Held calls wait under a
// separate lock, before they reach the world.
struct LiveStream {
    // An index into World::Records. It stays valid because records are only appended until Reset
    // clears them, and Reset closes the live streams first.
    std::size_t Record = 0;
    PaStreamInfo Info{};
    // Both the loop condition of the audio thread and the answer of Pa_IsStreamActive. It is
    // atomic because the thread reads it without the world's lock.
    std::atomic<bool> Running{false};
    // The audio thread goes on without calling back.
    std::atomic<bool> Stalled{false};
    // Must be joined before the LiveStream is destroyed, since destroying a joinable std::thread
    // ends the program; Halt does the joining.
    std::thread Audio;
};

// Calls held at their entry until the test lets them go. Apart from the
// world's lock, so that a held call keeps nothing else waiting.
struct Holds {
    std::mutex Lock;
    // Serves two kinds of waiters: held calls waiting for their name to go, and WaitForHeldCall
    // waiting for Waiting to rise. That is why every change is announced with notify_all.
    std::condition_variable Changed;
    std::set<std::string> Names;
    int Waiting = 0;
    // Moves on at every reset: a call let go by a reset belongs to a world
    // that is gone.
    unsigned World = 0;
};

Holds& Held()
{
    static Holds H;
    return H;
}

// Waits here while calls of Name are held. False when a reset let the call
// go: it then returns without touching the new world.
bool HoldIfAsked(const char* Name)
{
    Holds& H = Held();
    std::unique_lock<std::mutex> Guard(H.Lock);
    if (!H.Names.count(Name))
        return true;
    // Remembered before the wait, to tell the two kinds of release apart. If World is 3 here and a
    // reset makes it 4, the call returns false; a plain ReleaseCalls leaves it at 3 and the call
    // goes on.
    const unsigned Before = H.World;
    ++H.Waiting;
    H.Changed.notify_all();
    // The wait gives up the lock while it blocks, so other calls can enter. The condition is
    // checked again at each wake-up, because the notifications for WaitForHeldCall arrive here
    // too.
    H.Changed.wait(Guard, [&] { return !H.Names.count(Name); });
    --H.Waiting;
    H.Changed.notify_all();
    return H.World == Before;
}

// Lock guards everything in here, apart from the atomic flags of the live streams, which their
// threads read without it.
struct World {
    std::mutex Lock;
    Script Scripted;
    std::vector<std::string> CallLog;
    // Calls made so far by name, which is also the index of the next scripted result for that
    // name.
    std::map<std::string, std::size_t> CallsSoFar;
    std::deque<Stream> Records; // stable: audio threads count into their record
    // Owns the open streams. Each handle is the address of a LiveStream, and the unique_ptr keeps
    // that address fixed while the vector grows and shrinks.
    std::vector<std::unique_ptr<LiveStream>> Live;
    int Depth = 0;
    // These info records hold pointers into the strings of Scripted, and callers get pointers to
    // the records themselves, so both vectors are rebuilt only in Reset.
    std::vector<PaHostApiInfo> HostApiInfos;
    std::vector<PaDeviceInfo> DeviceInfos;
};

World& Fake()
{
    static World W;
    return W;
}

// Records the call and returns the result the script gives it.
PaError Enter(World& W, const char* Name)
{
    W.CallLog.emplace_back(Name);
    // N is the number of earlier calls, 0 for a name not seen before. With the results {paNoError,
    // paDeviceUnavailable}, the first call succeeds, the second fails, and the third has N = 2,
    // past the end, so it succeeds. The caller must hold W.Lock, as both the log and the count
    // change here.
    const std::size_t N = W.CallsSoFar[Name]++;
    const auto Found = W.Scripted.Results.find(Name);
    if (Found == W.Scripted.Results.end() || N >= Found->second.size())
        return paNoError;
    return Found->second[N];
}

// The position in the result is the device's index within its host API, the value is its index in
// the whole list. With devices on host APIs 0, 1, 0, host API 0 gives {0, 2}, so its local index 1
// is device 2.
std::vector<int> DevicesOf(const World& W, int HostApi)
{
    std::vector<int> Result;
    for (std::size_t I = 0; I < W.Scripted.Devices.size(); ++I)
        if (W.Scripted.Devices[I].HostApi == HostApi)
            Result.push_back(int(I));
    return Result;
}

// Must run after the script has reached its final place in W: the names stored here point into the
// script's strings, and moving or changing those afterwards would leave the pointers dangling.
void BuildInfos(World& W)
{
    W.HostApiInfos.clear();
    W.DeviceInfos.clear();
    for (std::size_t I = 0; I < W.Scripted.HostApis.size(); ++I) {
        const HostApi& H = W.Scripted.HostApis[I];
        PaHostApiInfo Info{};
        Info.structVersion = 1;
        Info.type = paInDevelopment;
        Info.name = H.Name.c_str();
        // A scripted count replaces only the reported number. The index conversion still goes by
        // the devices that are really listed, so a test can make the two disagree.
        Info.deviceCount = H.DeviceCount.value_or(int(DevicesOf(W, int(I)).size()));
        Info.defaultInputDevice = paNoDevice;
        Info.defaultOutputDevice = paNoDevice;
        W.HostApiInfos.push_back(Info);
    }
    for (const Device& D : W.Scripted.Devices) {
        PaDeviceInfo Info{};
        Info.structVersion = 2;
        Info.name = D.Name.c_str();
        Info.hostApi = D.HostApi;
        Info.maxInputChannels = D.MaxInputChannels;
        Info.maxOutputChannels = D.MaxOutputChannels;
        Info.defaultLowInputLatency = D.LowInputLatency;
        Info.defaultLowOutputLatency = D.LowOutputLatency;
        Info.defaultHighInputLatency = 0.1;
        Info.defaultHighOutputLatency = 0.1;
        Info.defaultSampleRate = 44100.0;
        W.DeviceInfos.push_back(Info);
    }
}

// One side's buffers as the callback sees them: a block, or a table of
// channel blocks.
struct SideBuffers {
    bool NonInterleaved = false;
    int Channels = 0;
    unsigned long Frames = 0;
    // Raw 32-bit words, so that input and output are compared bit by bit and no float comparison
    // comes into it.
    std::vector<std::uint32_t> Samples;
    std::vector<void*> Table;

    // Samples is sized from Channels and Frames, so those must stay declared before it. Table
    // points into Samples, which must therefore not be resized later, and a copy of this object
    // would still point into the original's samples.
    SideBuffers(const PaStreamParameters& P, unsigned long FrameCount)
        : NonInterleaved((P.sampleFormat & paNonInterleaved) != 0), Channels(P.channelCount),
          Frames(FrameCount), Samples(std::size_t(Channels) * Frames)
    {
        for (int C = 0; C < Channels; ++C)
            Table.push_back(Samples.data() + std::size_t(C) * Frames);
    }
    // Channel 1, frame 3 of a two-channel block of 64 frames is word 1 * 64 + 3 = 67 when each
    // channel has its own block, and word 3 * 2 + 1 = 7 when the channels are interleaved.
    std::uint32_t& At(int Channel, unsigned long Frame)
    {
        return NonInterleaved ? Samples[std::size_t(Channel) * Frames + Frame]
                              : Samples[Frame * std::size_t(Channels) + std::size_t(Channel)];
    }
    void* Argument() { return NonInterleaved ? static_cast<void*>(Table.data()) : Samples.data(); }
};

// The stream time of the first callback, the step from one callback to the
// next, and the pause between two callbacks.
constexpr double ClockStart = 3600.0;
// Stream time is detached from real time: a quarter second passes for each pause of 4 ms, so the
// fifth callback already reads 3601.0.
constexpr double ClockStep = 0.25;
constexpr std::chrono::milliseconds CallbackPeriod{4};

// Works on its own copy of the parameters, so it needs no lock to read them. The two counters
// point into the stream's record, which stays in place until Reset, and Reset joins this thread
// before it clears the records.
void RunAudio(LiveStream* S, Stream Params, std::size_t* Callbacks, std::size_t* Mismatches)
{
    // A stream opened with 0 frames per buffer leaves the size to the library; here it becomes 64.
    const unsigned long Frames = Params.FramesPerBuffer ? Params.FramesPerBuffer : 64;
    SideBuffers In(Params.Input, Frames);
    SideBuffers Out(Params.Output, Frames);
    std::uint32_t Call = 0;
    while (S->Running.load()) {
        // A stalled pass leaves Call alone, so the sample numbers and the stream clock go on after
        // the stall from where they stopped.
        if (S->Stalled.load()) {
            std::this_thread::sleep_for(CallbackPeriod);
            continue;
        }
        // Each word carries its callback number modulo 64, its channel and its frame: callback 1,
        // channel 1, frame 5 gives 0x3C011005. The fields stay apart for up to 16 channels and
        // 4096 frames. Read as floats, the words lie between 2^-7 (0.0078) and about 0.0117, which
        // keeps them quiet.
        for (int C = 0; C < In.Channels; ++C)
            for (unsigned long F = 0; F < Frames; ++F)
                In.At(C, F) = 0x3C00'0000u | ((Call & 0x3Fu) << 16) | (std::uint32_t(C) << 12) |
                              std::uint32_t(F);
        // A value the input pattern does not produce, so an output sample that the callback leaves
        // unwritten counts as a mismatch.
        std::fill(Out.Samples.begin(), Out.Samples.end(), 0xDEADBEEFu);
        PaStreamCallbackTimeInfo Time{};
        Time.currentTime = ClockStart + ClockStep * Call;
        // Called with no lock held, so a slow callback does not keep other library calls waiting.
        Params.Callback(In.Argument(), Out.Argument(), Frames, &Time, 0, Params.UserData);
        std::size_t Wrong = 0;
        if (In.Channels == Out.Channels)
            for (int C = 0; C < In.Channels; ++C)
                for (unsigned long F = 0; F < Frames; ++F)
                    Wrong += In.At(C, F) != Out.At(C, F);
        {
            // Both counters change under one lock, so a copy taken by Streams sees them at the
            // same callback. This lock is also the reason why Halt must be called without it.
            std::lock_guard<std::mutex> Guard(Fake().Lock);
            ++*Callbacks;
            *Mismatches += Wrong;
        }
        ++Call;
        std::this_thread::sleep_for(CallbackPeriod);
    }
}

// One side of a format check, in the library's order: the device must exist,
// the channel count be positive, the sample format one the library knows.
PaError CheckSide(const World& W, const PaStreamParameters* P, int& HostApi)
{
    // An absent side passes and leaves HostApi as the caller set it.
    if (P == nullptr)
        return paNoError;
    if (P->device < 0 || std::size_t(P->device) >= W.Scripted.Devices.size())
        return paInvalidDevice;
    HostApi = W.Scripted.Devices[std::size_t(P->device)].HostApi;
    if (P->channelCount <= 0)
        return paInvalidChannelCount;
    const PaSampleFormat Known = paFloat32 | paInt32 | paInt24 | paInt16 | paInt8 | paUInt8;
    // The layout flag is taken off first, or it would count as a second format bit in the test
    // below.
    const PaSampleFormat Format = P->sampleFormat & ~PaSampleFormat(paNonInterleaved);
    // Format & (Format - 1) clears the lowest set bit, so anything left means more than one
    // format. paFloat32 | paInt32 is 3, and 3 & 2 = 2 is refused; paInt32 alone is 2, and 2 & 1 =
    // 0 passes.
    if ((Format & Known) == 0 || (Format & (Format - 1)) != 0)
        return paSampleFormatNotSupported;
    return paNoError;
}

bool Accepts(const Device& D, double SampleRate)
{
    // An exact comparison of doubles: 44100.0 matches a listed 44100.0, while 44100.5 does not.
    return std::find(D.SampleRates.begin(), D.SampleRates.end(), SampleRate) != D.SampleRates.end();
}

// What the library answers for a format: first the checks common to every
// host API, then the device's own limits.
PaError CheckFormat(const World& W, const PaStreamParameters* Input,
                    const PaStreamParameters* Output, double SampleRate)
{
    if (Input == nullptr && Output == nullptr)
        return paInvalidDevice;
    int InputHostApi = -1;
    int OutputHostApi = -1;
    if (const PaError Result = CheckSide(W, Input, InputHostApi); Result != paNoError)
        return Result;
    if (const PaError Result = CheckSide(W, Output, OutputHostApi); Result != paNoError)
        return Result;
    if (Input != nullptr && Output != nullptr && InputHostApi != OutputHostApi)
        return paBadIODeviceCombination;
    // This range applies whatever the device lists: a device scripted to run at 500 Hz is still
    // refused here.
    if (SampleRate < 1000.0 || SampleRate > 384000.0)
        return paInvalidSampleRate;
    if (Input != nullptr) {
        // CheckSide has already shown that this index is in range; the same holds for the output
        // below.
        const Device& D = W.Scripted.Devices[std::size_t(Input->device)];
        if (Input->channelCount > D.MaxInputChannels)
            return paInvalidChannelCount;
        if (!Accepts(D, SampleRate))
            return paInvalidSampleRate;
    }
    if (Output != nullptr) {
        const Device& D = W.Scripted.Devices[std::size_t(Output->device)];
        if (Output->channelCount > D.MaxOutputChannels)
            return paInvalidChannelCount;
        if (!Accepts(D, SampleRate))
            return paInvalidSampleRate;
    }
    return paFormatIsSupported;
}

// Whether an open stream holds one of the exclusive devices of a new
// stream's sides.
bool HeldByAnother(const World& W, const PaStreamParameters* Input,
                   const PaStreamParameters* Output)
{
    const auto Exclusive = [&W](PaDeviceIndex Device) {
        return W.Scripted.Devices[std::size_t(Device)].Exclusive;
    };
    // Both sides must be non-null with valid devices, which Pa_OpenStream checks beforehand. The
    // new stream is not in Live yet, so a duplex stream on a single exclusive device does not
    // collide with itself. A stopped stream still holds its devices until it is closed.
    for (const auto& Live : W.Live) {
        const Stream& Open = W.Records[Live->Record];
        for (const PaDeviceIndex Held : {Open.Input.device, Open.Output.device})
            for (const PaDeviceIndex Wanted : {Input->device, Output->device})
                if (Held == Wanted && Exclusive(Held))
                    return true;
    }
    return false;
}

LiveStream* Find(World& W, PaStream* Handle)
{
    // The handle is only compared, not followed, so one that was already closed does not lead to
    // freed memory.
    for (auto& S : W.Live)
        if (S.get() == Handle)
            return S.get();
    return nullptr;
}

// Records a call on a stream and finds the stream in S: paBadStreamPtr for a
// stream that is not open, else the result the script gives the call.
PaError EnterStream(World& W, const char* Name, PaStream* Handle, LiveStream*& S)
{
    // Comes before the search, so a call with a bad handle is still logged and still uses up one
    // scripted result, although paBadStreamPtr then takes its place.
    const PaError Result = Enter(W, Name);
    S = Find(W, Handle);
    return S == nullptr ? paBadStreamPtr : Result;
}

// Stops the audio thread of a stream. The world's lock must not be held:
// the thread takes it.
void Halt(LiveStream* S)
{
    // Cleared before the join, or the thread's loop would not end. A stream that was never
    // started, or was already halted, has no joinable thread and passes straight through.
    S->Running.store(false);
    if (S->Audio.joinable())
        S->Audio.join();
}

// Pa_StopStream and Pa_AbortStream: the stand-in's audio thread has no
// buffers to drain, so both end the stream the same way.
PaError StopLike(const char* Name, PaStream* Handle)
{
    if (!HoldIfAsked(Name))
        return paBadStreamPtr;
    World& W = Fake();
    std::unique_lock<std::mutex> Guard(W.Lock);
    // A failing stop leaves the stream running.
    LiveStream* S = nullptr;
    if (const PaError Result = EnterStream(W, Name, Handle, S); Result != paNoError)
        return Result;
    // The thread may be waiting for this lock to add its counts; joining it with the lock held
    // would deadlock. The stream stays in Live, so it can be started again and still has to be
    // closed.
    Guard.unlock();
    Halt(S);
    return paNoError;
}

// Guard must hold the world's lock on entry and holds it again on return, but it is let go during
// each join. That is why the loop looks at Live afresh on each pass.
void CloseAll(std::unique_lock<std::mutex>& Guard)
{
    World& W = Fake();
    while (!W.Live.empty()) {
        std::unique_ptr<LiveStream> S = std::move(W.Live.back());
        // Taken out of Live before the lock is released, so no other call can find the stream
        // while its thread is being joined.
        W.Live.pop_back();
        W.Records[S->Record].Closed = true;
        Guard.unlock();
        Halt(S.get());
        Guard.lock();
    }
}

} // namespace

void Reset(Script NewScript)
{
    {
        std::lock_guard<std::mutex> Guard(Held().Lock);
        // Moved on before the calls are released, or a woken call could see the old number and
        // carry on into the new world.
        ++Held().World;
    }
    ReleaseCalls();
    // A result for any other name would never be returned, and the test that
    // scripted it would pass without testing what it meant to.
    static const std::set<std::string> Scriptable = {
        "Pa_Initialize",  "Pa_Terminate",      "Pa_IsFormatSupported",
        "Pa_OpenStream",  "Pa_StartStream",    "Pa_StopStream",
        "Pa_AbortStream", "Pa_IsStreamActive", "Pa_CloseStream"};
    // Checked before the world is touched: when this throws, the old script, streams and log are
    // still in place, though the held calls have already been let go.
    for (const auto& [Name, Results] : NewScript.Results)
        if (!Scriptable.count(Name))
            throw std::invalid_argument("FakePa::Reset: " + Name +
                                        " is not a library function that returns an error code");
    World& W = Fake();
    std::unique_lock<std::mutex> Guard(W.Lock);
    // Must come before the records are cleared, since running threads still count into them.
    CloseAll(Guard);
    W.Scripted = std::move(NewScript);
    W.CallLog.clear();
    W.CallsSoFar.clear();
    W.Records.clear();
    W.Depth = 0;
    // Comes last because it stores pointers into the script moved in above.
    BuildInfos(W);
}

std::vector<std::string> Calls()
{
    std::lock_guard<std::mutex> Guard(Fake().Lock);
    return Fake().CallLog;
}

int CallCount(const std::string& Name)
{
    const std::vector<std::string> All = Calls();
    return int(std::count(All.begin(), All.end(), Name));
}

int OpenStreams()
{
    std::lock_guard<std::mutex> Guard(Fake().Lock);
    // Counts stopped streams too; only closing takes a stream out.
    return int(Fake().Live.size());
}

int InitDepth()
{
    std::lock_guard<std::mutex> Guard(Fake().Lock);
    return Fake().Depth;
}

std::vector<Stream> Streams()
{
    std::lock_guard<std::mutex> Guard(Fake().Lock);
    return {Fake().Records.begin(), Fake().Records.end()};
}

void StreamsDie()
{
    // The streams are collected under the lock but halted after it is released, because their
    // threads need it to finish. They stay in Live, so a later close still finds them.
    std::vector<LiveStream*> Running;
    {
        std::lock_guard<std::mutex> Guard(Fake().Lock);
        for (auto& S : Fake().Live)
            Running.push_back(S.get());
    }
    for (LiveStream* S : Running)
        Halt(S);
}

void StreamsStall(bool Stall)
{
    std::lock_guard<std::mutex> Guard(Fake().Lock);
    // Reaches only the streams open now; one opened later starts without a stall.
    for (auto& S : Fake().Live)
        S->Stalled.store(Stall);
}

void HoldCalls(const std::string& Name)
{
    std::lock_guard<std::mutex> Guard(Held().Lock);
    // Takes effect only in functions that pass through HoldIfAsked. Holding a name twice is the
    // same as once, and ReleaseCalls lets go of all names together.
    Held().Names.insert(Name);
}

void ReleaseCalls()
{
    {
        std::lock_guard<std::mutex> Guard(Held().Lock);
        Held().Names.clear();
    }
    Held().Changed.notify_all();
}

bool WaitForHeldCall(int Milliseconds)
{
    std::unique_lock<std::mutex> Guard(Held().Lock);
    // Returns true at once if a call is already held, and false if the time runs out first.
    return Held().Changed.wait_for(Guard, std::chrono::milliseconds(Milliseconds),
                                   [] { return Held().Waiting > 0; });
}

int HeldCalls()
{
    std::lock_guard<std::mutex> Guard(Held().Lock);
    return Held().Waiting;
}

void HideDeviceInfo(std::set<int> Devices)
{
    std::lock_guard<std::mutex> Guard(Fake().Lock);
    // Replaces the earlier set instead of adding to it. The info records themselves stay, so
    // pointers handed out before remain valid.
    Fake().Scripted.MissingDeviceInfo = std::move(Devices);
}

Script OneHostApi(const std::string& HostApiName, std::vector<Device> Devices)
{
    Script S;
    // Becomes host API 0, the one a Device belongs to unless it says otherwise. Without a set
    // count, the number of its devices is reported.
    S.HostApis = {{HostApiName, std::nullopt}};
    S.Devices = std::move(Devices);
    return S;
}

} // namespace FakePa

using namespace FakePa;

extern "C" {

int Pa_GetVersion(void)
{
    std::lock_guard<std::mutex> Guard(Fake().Lock);
    // Only logs the call: Reset accepts no scripted result for this name.
    Enter(Fake(), "Pa_GetVersion");
    return Fake().Scripted.Version;
}

const char* Pa_GetVersionText(void)
{
    std::lock_guard<std::mutex> Guard(Fake().Lock);
    Enter(Fake(), "Pa_GetVersionText");
    // Points into the script, so the text lasts until the next Reset.
    return Fake().Scripted.VersionText.c_str();
}

const char* Pa_GetErrorText(PaError Code)
{
    {
        std::lock_guard<std::mutex> Guard(Fake().Lock);
        Enter(Fake(), "Pa_GetErrorText");
    }
    switch (Code) {
    case paNoError:
        return "Success";
    case paNotInitialized:
        return "PortAudio not initialized";
    case paUnanticipatedHostError:
        return "Unanticipated host error";
    case paInvalidChannelCount:
        return "Invalid number of channels";
    case paInvalidSampleRate:
        return "Invalid sample rate";
    case paSampleFormatNotSupported:
        return "Sample format not supported";
    case paBadIODeviceCombination:
        return "Illegal combination of I/O devices";
    case paInvalidDevice:
        return "Invalid device";
    case paInsufficientMemory:
        return "Insufficient memory";
    case paDeviceUnavailable:
        return "Device unavailable";
    case paInternalError:
        return "Internal PortAudio error";
    case paTimedOut:
        return "Wait timed out";
    case paBadStreamPtr:
        return "Invalid stream pointer";
    case paStreamIsStopped:
        return "Stream is stopped";
    case paStreamIsNotStopped:
        return "Stream is not stopped";
    case paInvalidHostApi:
        return "Invalid host API";
    default:
        return "Invalid error code";
    }
}

PaError Pa_Initialize(void)
{
    if (!HoldIfAsked("Pa_Initialize"))
        return paInternalError;
    std::lock_guard<std::mutex> Guard(Fake().Lock);
    const PaError Result = Enter(Fake(), "Pa_Initialize");
    // A failed initialisation leaves the depth alone, so it needs no matching Pa_Terminate.
    if (Result == paNoError)
        ++Fake().Depth;
    return Result;
}

PaError Pa_Terminate(void)
{
    if (!HoldIfAsked("Pa_Terminate"))
        return paInternalError;
    World& W = Fake();
    std::unique_lock<std::mutex> Guard(W.Lock);
    PaError Result = Enter(W, "Pa_Terminate");
    if (Result != paNoError)
        return Result;
    // Tested before the decrement, so a termination too many reports an error and the depth does
    // not fall below 0.
    if (W.Depth == 0)
        return paNotInitialized;
    // The last termination closes every stream still open.
    if (--W.Depth == 0)
        CloseAll(Guard);
    return paNoError;
}

PaHostApiIndex Pa_GetHostApiCount(void)
{
    std::lock_guard<std::mutex> Guard(Fake().Lock);
    Enter(Fake(), "Pa_GetHostApiCount");
    if (Fake().Depth == 0)
        return paNotInitialized;
    return Fake().Scripted.HostApiCount.value_or(int(Fake().Scripted.HostApis.size()));
}

PaDeviceIndex Pa_GetDeviceCount(void)
{
    std::lock_guard<std::mutex> Guard(Fake().Lock);
    Enter(Fake(), "Pa_GetDeviceCount");
    if (Fake().Depth == 0)
        return paNotInitialized;
    return PaDeviceIndex(Fake().Scripted.Devices.size());
}

PaHostApiIndex Pa_GetDefaultHostApi(void)
{
    std::lock_guard<std::mutex> Guard(Fake().Lock);
    Enter(Fake(), "Pa_GetDefaultHostApi");
    if (Fake().Depth == 0)
        return paNotInitialized;
    return Fake().Scripted.DefaultHostApi;
}

const PaHostApiInfo* Pa_GetHostApiInfo(PaHostApiIndex Index)
{
    World& W = Fake();
    std::lock_guard<std::mutex> Guard(W.Lock);
    Enter(W, "Pa_GetHostApiInfo");
    if (W.Depth == 0 || Index < 0 || std::size_t(Index) >= W.HostApiInfos.size() ||
        W.Scripted.MissingHostApiInfo.count(Index))
        return nullptr;
    return &W.HostApiInfos[std::size_t(Index)];
}

PaDeviceIndex Pa_HostApiDeviceIndexToDeviceIndex(PaHostApiIndex HostApi, int Index)
{
    World& W = Fake();
    std::lock_guard<std::mutex> Guard(W.Lock);
    Enter(W, "Pa_HostApiDeviceIndexToDeviceIndex");
    if (W.Depth == 0)
        return paNotInitialized;
    if (HostApi < 0 || std::size_t(HostApi) >= W.Scripted.HostApis.size())
        return paInvalidHostApi;
    const std::vector<int> Devices = DevicesOf(W, HostApi);
    if (Index < 0 || std::size_t(Index) >= Devices.size())
        return paInvalidDevice;
    return Devices[std::size_t(Index)];
}

const PaDeviceInfo* Pa_GetDeviceInfo(PaDeviceIndex Index)
{
    World& W = Fake();
    std::lock_guard<std::mutex> Guard(W.Lock);
    Enter(W, "Pa_GetDeviceInfo");
    if (W.Depth == 0 || Index < 0 || std::size_t(Index) >= W.DeviceInfos.size() ||
        W.Scripted.MissingDeviceInfo.count(Index))
        return nullptr;
    return &W.DeviceInfos[std::size_t(Index)];
}

PaError Pa_IsFormatSupported(const PaStreamParameters* Input, const PaStreamParameters* Output,
                             double SampleRate)
{
    if (!HoldIfAsked("Pa_IsFormatSupported"))
        return paBadStreamPtr;
    World& W = Fake();
    std::lock_guard<std::mutex> Guard(W.Lock);
    const PaError Result = Enter(W, "Pa_IsFormatSupported");
    // Here a missing initialisation outranks the scripted result, while Pa_OpenStream looks at the
    // script first. The scripted result is used up either way.
    if (W.Depth == 0)
        return paNotInitialized;
    if (Result != paNoError)
        return Result;
    return CheckFormat(W, Input, Output, SampleRate);
}

PaError Pa_OpenStream(PaStream** Handle, const PaStreamParameters* Input,
                      const PaStreamParameters* Output, double SampleRate,
                      unsigned long FramesPerBuffer, PaStreamFlags Flags,
                      PaStreamCallback* Callback, void* UserData)
{
    if (!HoldIfAsked("Pa_OpenStream"))
        return paBadStreamPtr;
    World& W = Fake();
    std::lock_guard<std::mutex> Guard(W.Lock);
    const PaError Result = Enter(W, "Pa_OpenStream");
    if (Result != paNoError)
        return Result;
    if (W.Depth == 0)
        return paNotInitialized;
    // Only duplex streams with a callback can be opened, which also lets the code below follow
    // both pointers unchecked.
    if (Input == nullptr || Output == nullptr || Callback == nullptr)
        return paBadStreamPtr;
    if (const PaError Refused = CheckFormat(W, Input, Output, SampleRate); Refused != paNoError)
        return Refused;
    if (HeldByAnother(W, Input, Output))
        return paDeviceUnavailable;
    Stream Record;
    Record.Input = *Input;
    Record.Output = *Output;
    Record.SampleRate = SampleRate;
    Record.FramesPerBuffer = FramesPerBuffer;
    Record.Flags = Flags;
    Record.Callback = Callback;
    Record.UserData = UserData;
    W.Records.push_back(Record);
    auto Live = std::make_unique<LiveStream>();
    Live->Record = W.Records.size() - 1;
    Live->Info.structVersion = 1;
    // The latencies reported are simply the ones asked for, not the device's own.
    Live->Info.inputLatency = Input->suggestedLatency;
    Live->Info.outputLatency = Output->suggestedLatency;
    Live->Info.sampleRate = SampleRate;
    *Handle = Live.get();
    W.Live.push_back(std::move(Live));
    return paNoError;
}

PaError Pa_StartStream(PaStream* Handle)
{
    if (!HoldIfAsked("Pa_StartStream"))
        return paBadStreamPtr;
    World& W = Fake();
    std::lock_guard<std::mutex> Guard(W.Lock);
    LiveStream* S = nullptr;
    if (const PaError Result = EnterStream(W, "Pa_StartStream", Handle, S); Result != paNoError)
        return Result;
    if (S->Running.load())
        return paStreamIsNotStopped;
    // Set before the thread exists, or its loop could see false and end at once. The thread of an
    // earlier run has been joined by whatever cleared the flag, so a new one may be assigned
    // below.
    S->Running.store(true);
    Stream& Record = W.Records[S->Record];
    // The record is passed by copy, the counters by address. After a restart the counts go on from
    // their old values, while the sample numbers and the stream clock begin again.
    S->Audio = std::thread(RunAudio, S, Record, &Record.Callbacks, &Record.Mismatches);
    return paNoError;
}

PaError Pa_StopStream(PaStream* Handle)
{
    return StopLike("Pa_StopStream", Handle);
}

PaError Pa_AbortStream(PaStream* Handle)
{
    return StopLike("Pa_AbortStream", Handle);
}

// Not recorded among the calls: it only reads what the open stored.
const PaStreamInfo* Pa_GetStreamInfo(PaStream* Handle)
{
    World& W = Fake();
    std::lock_guard<std::mutex> Guard(W.Lock);
    for (const auto& Live : W.Live)
        if (Live.get() == Handle)
            return &Live->Info;
    return nullptr;
}

// The script's load for an open stream, 0 for any other; not recorded
// among the calls, as the library's hosts only read a figure.
double Pa_GetStreamCpuLoad(PaStream* Handle)
{
    if (!HoldIfAsked("Pa_GetStreamCpuLoad"))
        return 0.0;
    World& W = Fake();
    std::lock_guard<std::mutex> Guard(W.Lock);
    for (const auto& Live : W.Live)
        if (Live.get() == Handle)
            return W.Scripted.CpuLoad;
    return 0.0;
}

// The host error of the script, for calls scripted to fail with
// paUnanticipatedHostError; not recorded among the calls.
const PaHostErrorInfo* Pa_GetLastHostErrorInfo(void)
{
    // Static, so the returned pointer outlives the call. Text is a copy, which stays usable after
    // a Reset, but the next call overwrites it.
    static PaHostErrorInfo Info;
    static std::string Text;
    World& W = Fake();
    std::lock_guard<std::mutex> Guard(W.Lock);
    Text = W.Scripted.HostErrorText;
    Info.hostApiType = paALSA;
    Info.errorCode = W.Scripted.HostErrorCode;
    Info.errorText = Text.c_str();
    return &Info;
}

PaError Pa_IsStreamActive(PaStream* Handle)
{
    if (!HoldIfAsked("Pa_IsStreamActive"))
        return paBadStreamPtr;
    World& W = Fake();
    std::lock_guard<std::mutex> Guard(W.Lock);
    LiveStream* S = nullptr;
    if (const PaError Result = EnterStream(W, "Pa_IsStreamActive", Handle, S); Result != paNoError)
        return Result;
    // 1 and 0 are answers, errors are negative. A stalled stream still gives 1, as a stall leaves
    // Running set.
    return S->Running.load() ? 1 : 0;
}

PaError Pa_CloseStream(PaStream* Handle)
{
    if (!HoldIfAsked("Pa_CloseStream"))
        return paBadStreamPtr;
    World& W = Fake();
    std::unique_lock<std::mutex> Guard(W.Lock);
    LiveStream* S = nullptr;
    if (const PaError Result = EnterStream(W, "Pa_CloseStream", Handle, S); Result != paNoError)
        return Result;
    // Closing a running stream aborts it first, as the real library does.
    const auto At = std::find_if(W.Live.begin(), W.Live.end(),
                                 [S](const auto& Each) { return Each.get() == S; });
    // Ownership moves out before the erase, which would otherwise destroy the stream with its
    // thread still running. Once it is out of Live, a second close gets paBadStreamPtr. The stream
    // is destroyed on return, after Halt has joined its thread.
    std::unique_ptr<LiveStream> Owned = std::move(*At);
    W.Live.erase(At);
    W.Records[Owned->Record].Closed = true;
    Guard.unlock();
    Halt(Owned.get());
    return paNoError;
}

} // extern "C"
