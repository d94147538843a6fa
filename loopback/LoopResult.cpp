// SPDX-License-Identifier: MIT

// What the loop analysis hands back: the tracker's channels, breaks and
// timeline gathered into a result at the end of the recording, and what
// the result says about the loop.

#include "loopback/LoopTracker.h"

namespace tandemo {

// Closes the tracking of a recording, gathers the tracks into a TLoopResult and answers questions
// about it. The order in Finish matters: CloseTracks adds the last breaks and yields the settling
// point that Events.Finish takes, and DescribeChannel comes after both because it reads the
// result's DriftSteps. The queries on TLoopResult work from its fields alone and treat a channel
// as back when From is not negative. TLoopAnalyser owns a tracker and forwards to it; AnalyseLoop
// shows the order of calls: Restart, Feed in pieces, then Finish.
TLoopResult TLoopTracker::Finish()
{
    Process(true);
    const std::int64_t Frames = History.Written;
    TLoopResult Result;
    Result.Signal = Signal;
    Result.Format = Format;
    Result.SampleRate = Rate;
    Result.RecordedFrames = std::uint32_t(Frames);
    Result.ChannelCount = Channels;
    const std::int64_t Settled = CloseTracks(Frames, Result);
    Events.Finish(Result, Settled, Frames);
    // Adds the flags of the frames still in the ring to the running count. Masking a frame number
    // gives its slot: in a ring of 8, frame 10 sits in slot 2.
    for (std::int64_t F = History.Oldest(); F < Frames; ++F)
        Changed += History.Changed[std::size_t(F & History.Mask)];
    std::int64_t Unrecognised = 0;
    for (int C = 0; C < Channels; ++C)
        Unrecognised = std::max(Unrecognised, DescribeChannel(C, Result));
    // The larger count, not the sum, since both can cover the same frames: 40 changed and 9000
    // unrecognised give 9000. Noise reports 0, as its samples are not compared bit for bit.
    Result.ChangedFrames = Signal == TLoopSignal::Patterns ? std::max(Changed, Unrecognised) : 0;
    if (Changed > 0 && Format != TSampleFormat::Float32) {
        Result.LargestChangeSteps = LargestChange;
        // A channel changed beyond recognition rules out the claim that every change was a single
        // step.
        Result.ChangesOneStepNearerZero = OnlyOneStep && Unrecognised == 0;
    }
    // Patterns repeat, so they tell no delay beyond their period, nor one beyond the recording.
    // For floats, 480000 frames give 480000, and 2000000 give 1048575.
    Result.SearchedDelayFrames = Signal == TLoopSignal::Noise
                                     ? SearchedDelay
                                     : std::min<std::int64_t>(Frames, SequencePeriodMask(Format));
    Result.Timeline = Timeline.Points(Frames);
    return Result;
}

// Settles what each track left open at the end and returns the latest FirstAt of the channels
// found, or 0 if there are none.
std::int64_t TLoopTracker::CloseTracks(std::int64_t End, TLoopResult& Result)
{
    std::int64_t Settled = 0;
    for (int C = 0; C < Channels; ++C) {
        TTrack& Track = Tracks[C];
        // A locked track still has frames from Pending on to count. One that lost the signal gets
        // a final event instead: with End at 48000 and the track's end at 47000, 1000 frames are
        // lost, with the same delay before and after.
        if (Track.Locked) {
            Count(C, Track.Pending, End, true);
        } else if (Track.Found && Track.End < End) {
            // The loop broke and did not come back before the end.
            Events.Add(C, {Track.End, End - Track.End, 0, Track.Delay, Track.Delay},
                       Track.End - Track.Delay);
        }
        if (!Track.Found)
            continue;
        Settled = std::max(Settled, Track.FirstAt);
        Result.SettlingFrames = std::max(Result.SettlingFrames, Track.FirstSent);
    }
    return Settled;
}

// Fills in one channel of the result. Returns the frames heard on a pattern channel that could not
// be recognised, otherwise 0.
std::int64_t TLoopTracker::DescribeChannel(int C, TLoopResult& Result) const
{
    const TTrack& Track = Tracks[C];
    TLoopChannel& Channel = Result.Channels[C];
    if (!Track.Found) {
        if (Signal == TLoopSignal::Noise && Track.Heard > 0)
            Result.SearchTooShort = true;
        // Below EnoughSpelled the channel counts as silent rather than as changed.
        if (Signal == TLoopSignal::Patterns && Track.Heard >= EnoughSpelled) {
            Channel.Unrecognised = true;
            return Track.Heard;
        }
        return 0;
    }
    Channel.From = Track.Carrier.From;
    // A drifting loop has no one delay: the one it started with.
    if (Result.DriftSteps > 0) {
        Channel.DelayFrames = Track.FirstDelay;
    } else {
        // Picks the delay that held for the most frames: 90000 at 480 and 12 at 481 give 480.
        // Starting at -1 lets any first entry win, and a tie keeps the earlier one.
        std::int64_t Most = -1;
        for (const auto& [Delay, Count] : Track.Delays)
            if (Count > Most) {
                Most = Count;
                Channel.DelayFrames = Delay;
            }
    }
    // The gain that best fits the recording to what was played. A Cross of half the Power gives
    // 0.5, about -6.02 dB; a negative gain means inverted polarity, hence the abs below.
    const double Gain = Track.Power > 0.0 ? Track.Cross / Track.Power : 0.0;
    Channel.LevelDb = Gain != 0.0 ? 20.0 * std::log10(std::abs(Gain)) : -INFINITY;
    Channel.Inverted = Gain < 0.0;
    if (Signal == TLoopSignal::Noise && Gain != 0.0) {
        // What is left of the recorded power once the signal, scaled by
        // Gain, is taken away: the sum of (recorded - Gain * played)^2.
        const double Matched = Gain * Track.Cross;
        // Rounding could push the difference just below zero, which the logarithm could not take.
        // Energy 1.0 and Matched 0.99 leave 0.01, about -20 dB. Matched is positive, as Gain has
        // the sign of Cross.
        const double Left = std::max(0.0, Track.Energy - Matched);
        Channel.ResidualDb = Left > 0.0
                                 ? std::max(ResidualFloorDb, 10.0 * std::log10(Left / Matched))
                                 : ResidualFloorDb;
    }
    return 0;
}

TLoopProgress TLoopTracker::Progress() const
{
    TLoopProgress Now;
    // Stops at the first channel found, whose current delay stands for the loop.
    for (int C = 0; C < Channels && !Now.Found; ++C)
        if (Tracks[C].Found) {
            Now.Found = true;
            Now.DelayFrames = Tracks[C].Delay;
        }
    Events.Totals(Now.LostFrames, Now.InsertedFrames);
    return Now;
}

// Frames must be a power of two, or Mask would not map frame numbers onto every slot: 1024 gives
// 1023.
THistory::THistory(std::uint32_t Frames) : Size(Frames), Mask(Frames - 1), Changed(Frames) {}

void THistory::Restart(int Count)
{
    Channels = Count;
    Written = 0;
    for (int C = 0; C < MaxLoopChannels; ++C) {
        // Unused channels give up their samples; buffers already of the right size are kept as
        // they are, old contents included.
        if (C >= Count)
            Samples[C] = {};
        else if (Samples[C].size() != Size)
            Samples[C].assign(Size, 0u);
    }
}

namespace {

// The looped channels of a result.
const TLoopChannel* Begin(const TLoopResult& Result)
{
    return std::begin(Result.Channels);
}
const TLoopChannel* End(const TLoopResult& Result)
{
    // The clamp keeps a count out of range from running past the array.
    return std::begin(Result.Channels) + std::clamp(Result.ChannelCount, 0, MaxLoopChannels);
}

} // namespace

bool TLoopResult::NothingCameBack() const
{
    return std::none_of(Begin(*this), End(*this),
                        [](const TLoopChannel& Channel) { return Channel.From >= 0; });
}

// Swapped means that every output came back, but not all in place: From 1, 0 is swapped, while 0,
// 0 lacks the second output and is not.
bool TLoopResult::ChannelsSwapped() const
{
    if (ChannelMissing())
        return false;
    for (int C = 0; C < ChannelCount; ++C)
        if (Channels[C].From != C)
            return true;
    return false;
}

bool TLoopResult::ChannelMissing() const
{
    for (int Played = 0; Played < ChannelCount; ++Played)
        if (std::none_of(Begin(*this), End(*this),
                         [&](const TLoopChannel& Channel) { return Channel.From == Played; }))
            return true;
    return false;
}

bool TLoopResult::Inverted() const
{
    return std::any_of(Begin(*this), End(*this), [](const TLoopChannel& Channel) {
        return Channel.From >= 0 && Channel.Inverted;
    });
}

std::optional<std::int64_t> TLoopResult::DelayFrames() const
{
    for (const TLoopChannel* Channel = Begin(*this); Channel != End(*this); ++Channel)
        if (Channel->From >= 0)
            return Channel->DelayFrames;
    return std::nullopt;
}

double TLoopResult::DelayMs(std::int64_t Frames) const
{
    // Without a sample rate the answer is 0 instead of a division by zero.
    return SampleRate > 0.0 ? double(Frames) * 1000.0 / SampleRate : 0.0;
}

std::optional<double> TLoopResult::LevelDb() const
{
    std::optional<double> Lowest, Highest;
    for (const TLoopChannel* Channel = Begin(*this); Channel != End(*this); ++Channel)
        if (Channel->From >= 0) {
            Lowest = std::min(Lowest.value_or(Channel->LevelDb), Channel->LevelDb);
            Highest = std::max(Highest.value_or(Channel->LevelDb), Channel->LevelDb);
        }
    // Negated so that NaN fails too: two channels at minus infinity differ by NaN and yield no
    // common level. -6.0 and -6.1 agree and give -6.1.
    if (!Lowest || !(*Highest - *Lowest <= 0.2))
        return std::nullopt;
    return *Lowest;
}

bool TLoopResult::ForeignSignal() const
{
    return std::any_of(Begin(*this), End(*this), [](const TLoopChannel& Channel) {
        return Channel.ResidualDb && *Channel.ResidualDb > ForeignSignalDb;
    });
}

// Crossed channels are not exact even when every sample arrived unchanged.
std::optional<bool> TLoopResult::Exact() const
{
    if (Signal != TLoopSignal::Patterns)
        return std::nullopt;
    bool OwnChannels = true;
    for (int C = 0; C < ChannelCount; ++C)
        OwnChannels = OwnChannels && Channels[C].From == C;
    return OwnChannels && ChangedFrames == 0;
}

TLoopAnalyser::TLoopAnalyser(TLoopSignal Signal, TSampleFormat Format, double SampleRate,
                             TLoopAnalysisLimits Limits)
    : Tracker(std::make_unique<TLoopTracker>(Signal, Format, SampleRate, Limits))
{
}

// Defined here, where TLoopTracker is a complete type, as the unique_ptr needs to delete it.
TLoopAnalyser::~TLoopAnalyser() = default;

void TLoopAnalyser::Restart(int Channels)
{
    Tracker->Restart(Channels);
}

void TLoopAnalyser::Feed(const std::uint32_t* const Channels[MaxLoopChannels], std::uint32_t Count)
{
    Tracker->Feed(Channels, Count);
}

TLoopProgress TLoopAnalyser::Progress() const
{
    return Tracker->Progress();
}

TLoopResult TLoopAnalyser::Finish()
{
    return Tracker->Finish();
}

TLoopResult AnalyseLoop(const TLoopRecording& Recording, TLoopAnalysisLimits Limits)
{
    TLoopAnalyser Analyser(Recording.Signal, Recording.Format, Recording.SampleRate, Limits);
    const int Count = std::clamp(Recording.Channels, 1, MaxLoopChannels);
    Analyser.Restart(Count);
    // In pieces of an odd length, as a stream's polls hand them over.
    constexpr std::uint32_t Piece = 2205;
    const std::uint32_t Frames = Recording.Frames();
    // 5000 frames go in as 2205, 2205 and 590. Pointers past Count stay null.
    for (std::uint32_t At = 0; At < Frames; At += Piece) {
        const std::uint32_t* Channels[MaxLoopChannels] = {};
        for (int C = 0; C < Count; ++C)
            Channels[C] = Recording.Samples[C].data() + At;
        Analyser.Feed(Channels, std::min(Piece, Frames - At));
    }
    return Analyser.Finish();
}

} // namespace tandemo
