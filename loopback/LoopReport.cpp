// SPDX-License-Identifier: MIT

#include <cmath>

#include "text/JsonWriter.h"
#include "text/Number.h"
#include "loopback/LoopAnalysis.h"

namespace tandemo {

namespace {

// Two decimals: a hundredth of a millisecond or a decibel is finer than any
// loop holds still.
double Rounded(double Value)
{
    // std::round takes halves away from zero: 1.236 becomes 123.6, then 124, then 1.24. Infinity
    // passes through unchanged, which matters for the level of a channel whose gain is zero.
    const double R = std::round(Value * 100.0) / 100.0;
    // -0.004 rounds to -0.0, which compares equal to 0.0 and is swapped for the plain zero here;
    // otherwise it would print with a minus sign.
    return R == 0.0 ? 0.0 : R; // no -0
}

// Goes through Rounded first, so that the text and the JSON round alike and a tiny negative value
// prints without its sign.
std::string Hundredths(double Value)
{
    return Fixed(Rounded(Value), 2);
}

// Count is in frames, Places is the number of separate breaks they fell in: 30 frames lost at two
// places read as 30 frames in 2 stretches.
std::string Stretches(std::int64_t Count, std::int64_t Places)
{
    return Frames(Count) + " in " + Counted(Places, "stretch", "stretches");
}

// Events shown in the text: the rest are in the JSON.
constexpr std::size_t TextEvents = 10;

// What came back besides the signal, a line per channel that has a
// residual.
std::string ResidualLines(const TLoopResult& Result)
{
    std::string Text;
    // The optional itself is tested, so a residual of 0.0 dB still gets its line. DescribeChannel
    // never goes below ResidualFloorDb, so a value at the floor stands for nothing measurable left
    // over. It sets a residual only for noise, which leaves this text empty for patterns.
    for (int C = 0; C < Result.ChannelCount; ++C)
        if (const std::optional<double> Residual = Result.Channels[C].ResidualDb)
            Text += "  channel " + std::to_string(C + 1) + ": residual " +
                    (*Residual <= ResidualFloorDb
                         ? "none (bit for bit)"
                         : tandemo::Fixed(*Residual, 1) + " dB relative to the signal") +
                    "\n";
    return Text;
}

// " in int16" for a loop in another format than 32-bit float.
std::string InFormat(const TLoopResult& Result)
{
    if (Result.Format == TSampleFormat::Float32)
        return "";
    return std::string(" in ") + FormatName(Result.Format);
}

} // namespace

// Puts the size of the changes into words, for the end of the "bit exact" line. Finish fills in
// the step count only for integer formats with changed samples; without one the text is empty and
// the caller drops its comma.
std::string ChangesText(const TLoopResult& Result)
{
    if (Result.LargestChangeSteps <= 0)
        return "";
    // Tested before the general wording, which would also be true of such a loop ("at most 1
    // step") but would hide that the cause lies outside it.
    if (Result.ChangesOneStepNearerZero)
        return "each sample one step nearer zero: the audio library's scaling to and from the "
               "server's float samples, not the loop";
    // For Int32, a largest change of 100 steps gets the remark about floats below, one of 129 does
    // not. The narrower formats never get it, since a 32-bit float holds their samples whole.
    std::string Text = "each sample by at most " +
                       Counted(Result.LargestChangeSteps, "step", "steps") + " of " +
                       std::to_string(BitsOf(Result.Format)) + " bits";
    // A float holds 24 bits of a 32-bit sample: on the way through one, a
    // sample near full scale is rounded by up to 2^7 steps.
    if (Result.Format == TSampleFormat::Int32 && Result.LargestChangeSteps <= 128)
        Text += ", within what rounding to a 32-bit float's 24 bits changes, as a host that "
                "works in floats does";
    return Text;
}

// Names just the inputs that carry another channel's output. With From at 1, 0, 2, 3 the text is
// "input channel 1 carries output channel 2, input channel 2 output channel 1"; channels 3 and 4
// are left out.
std::string CrossedChannelsText(const TLoopResult& Result)
{
    std::string Text;
    for (int C = 0; C < Result.ChannelCount; ++C) {
        // From counts from 0 and is negative when no output was recognised, so it must be checked
        // before it is shown as From + 1.
        const int From = Result.Channels[C].From;
        if (From < 0 || From == C)
            continue;
        // The verb stands in the first entry only; later entries open with a comma and rely on it.
        Text += Text.empty() ? "input channel " + std::to_string(C + 1) + " carries output channel "
                             : ", input channel " + std::to_string(C + 1) + " output channel ";
        Text += std::to_string(From + 1);
    }
    return Text;
}

// Builds the report from top to bottom, each line indented and closed with its own line break, so
// that callers can append it as it is. Lines about drift, unread frames and swapped or missing
// channels appear only when there is something to tell; the lost and inserted lines are there even
// at zero.
std::string LoopResultText(const TLoopResult& Result)
{
    std::string Text =
        Result.Signal == TLoopSignal::Patterns
            ? "  loopback: sample patterns at full scale" + InFormat(Result) + ", bit for bit\n"
            : "  loopback: noise at -20 dBFS" + InFormat(Result) + "\n";
    Text += "  recorded: " + Frames(Result.RecordedFrames) + "\n";
    // Without a recognised channel there is no delay, level or break to report, so the text ends
    // here with whatever hints there are about why.
    if (Result.NothingCameBack()) {
        Text += "  nothing came back";
        if (Result.ChangedFrames > 0)
            Text += " (" + Frames(Result.ChangedFrames) + " held something else than silence)";
        // DescribeChannel sets this for noise only, when a channel was heard but never matched.
        // The searched range is given so that the reader can tell how long a delay was covered.
        if (Result.SearchTooShort)
            Text += "; sound came back, but not the signal within a delay of " +
                    Hundredths(Result.DelayMs(Result.SearchedDelayFrames)) + " ms";
        return Text + "\n";
    }
    for (int C = 0; C < Result.ChannelCount; ++C) {
        const TLoopChannel& Channel = Result.Channels[C];
        Text += "  input channel " + std::to_string(C + 1) + ": ";
        // Unrecognised is set only on channels that were not found, so it needs looking at only
        // where From is negative.
        if (Channel.From < 0) {
            Text += Channel.Unrecognised ? "changed beyond recognition\n" : "nothing came back\n";
            continue;
        }
        Text += "output channel " + std::to_string(Channel.From + 1) + ", delay " +
                Frames(Channel.DelayFrames) + " (" +
                Hundredths(Result.DelayMs(Channel.DelayFrames)) + " ms), level " +
                Hundredths(Channel.LevelDb) + " dB" +
                (Channel.Inverted ? ", polarity inverted" : "") + "\n";
    }
    Text += ResidualLines(Result);
    // The channel that took longest decides: CloseTracks keeps the largest value over the channels
    // found.
    Text += "  settling: " + Frames(Result.SettlingFrames) + " (" +
            Hundredths(Result.DelayMs(Result.SettlingFrames)) +
            " ms) before the signal came back\n";
    Text += "  lost: " + Stretches(Result.LostFrames, Result.LostStretches) + "\n";
    Text += "  inserted: " + Stretches(Result.InsertedFrames, Result.InsertedStretches) + "\n";
    for (std::size_t I = 0; I < Result.Events.size() && I < TextEvents; ++I) {
        const TLoopEvent& Event = Result.Events[I];
        // DelayMs turns any frame count into milliseconds, here a position; the division makes it
        // seconds. At 48000 Hz, frame 72000 is 1500 ms and prints as 1.50.
        Text += "    at " + Hundredths(Result.DelayMs(Event.At) / 1000.0) + " s: ";
        // One event can hold both a loss and an insertion, so the two parts are tested separately
        // and the comma depends on the first being there.
        if (Event.Lost > 0)
            Text += Frames(Event.Lost) + " lost";
        if (Event.Inserted > 0)
            Text += std::string(Event.Lost > 0 ? ", " : "") + Frames(Event.Inserted) + " inserted";
        Text += ", delay " + std::to_string(Event.DelayBefore) + " then " +
                std::to_string(Event.DelayAfter) + "\n";
    }
    // Counts the stored events past the first ten plus those that were never stored: 14 stored and
    // 5 left out give 4 + 5 = 9. The size is compared first because the unsigned subtraction would
    // wrap with fewer than ten.
    const std::size_t More =
        Result.Events.size() > TextEvents
            ? Result.Events.size() - TextEvents + std::size_t(Result.EventsLeftOut)
            : std::size_t(Result.EventsLeftOut);
    if (More > 0)
        Text += "    and " + std::to_string(More) + " more\n";
    // The sign of the ppm value picks the verb: above zero the delay grew.
    if (Result.DriftSteps > 0)
        Text += "  drift: " + Hundredths(Result.DriftPpm) + " ppm, the delay " +
                (Result.DriftPpm > 0 ? "grew" : "shrank") + " by " + Frames(Result.DriftFrames) +
                " in " + std::to_string(Result.DriftSteps) + " even steps\n";
    if (Result.UnreadFrames > 0)
        Text += "  unread: " + Frames(Result.UnreadFrames) +
                " went by before the analysis could read them\n";
    // Two channels crossed need no list: the lines above say which.
    if (Result.ChannelsSwapped())
        Text += Result.ChannelCount > 2
                    ? "  the channels came back swapped: " + CrossedChannelsText(Result) + "\n"
                    : "  the channels came back swapped\n";
    else if (Result.ChannelMissing())
        Text += "  an output channel did not come back\n";
    // This tests whether there is an answer, not what it is: noise has none and gets no line,
    // while a false still prints "no". Crossed channels make the answer false too, so "no" can
    // stand beside a count of zero changed frames.
    if (const std::optional<bool> Exact = Result.Exact()) {
        const std::string Changes = ChangesText(Result);
        Text += *Exact ? "  bit exact: yes\n"
                       : "  bit exact: no, " + Frames(Result.ChangedFrames) + " changed" +
                             (Changes.empty() ? "" : ", " + Changes) + "\n";
    }
    return Text;
}

namespace {

void EventsJson(TJsonWriter& Json, const TLoopResult& Result)
{
    // The array is the value of the key the caller has just written, so nothing may be written in
    // between. Without events it is an empty array, not null.
    Json.BeginArray();
    for (const TLoopEvent& Event : Result.Events) {
        Json.BeginObject();
        Json.Key("at_frame");
        Json.Integer(Event.At);
        Json.Key("at_ms");
        Json.Number(Rounded(Result.DelayMs(Event.At)));
        Json.Key("lost_frames");
        Json.Integer(Event.Lost);
        Json.Key("inserted_frames");
        Json.Integer(Event.Inserted);
        Json.Key("delay_before_frames");
        Json.Integer(Event.DelayBefore);
        Json.Key("delay_after_frames");
        Json.Integer(Event.DelayAfter);
        Json.EndObject();
    }
    Json.EndArray();
}

// Each input channel, in order: the output channel it came from, counted
// from 1 as the text counts them, or null when nothing came back.
void ChannelsJson(TJsonWriter& Json, const TLoopResult& Result)
{
    Json.BeginArray();
    for (int C = 0; C < Result.ChannelCount; ++C) {
        const TLoopChannel& Channel = Result.Channels[C];
        const bool Back = Channel.From >= 0;
        // Wraps a value in an optional of its own type, so frame counts stay integers and levels
        // stay doubles. The argument is evaluated even for a channel that did not come back, and
        // its result is then dropped.
        const auto IfBack = [Back](auto Value) {
            return Back ? std::optional<decltype(Value)>(Value) : std::nullopt;
        };
        Json.BeginObject();
        Json.Key("from");
        // Widened before the 1 is added; for a channel without a source the sum is discarded and
        // null is written.
        Json.Optional(IfBack(std::int64_t(Channel.From) + 1));
        Json.Key("delay_frames");
        Json.Optional(IfBack(Channel.DelayFrames));
        Json.Key("delay_ms");
        Json.Optional(IfBack(Rounded(Result.DelayMs(Channel.DelayFrames))));
        Json.Key("level_db");
        Json.Optional(IfBack(Rounded(Channel.LevelDb)));
        Json.Key("inverted");
        // A plain false, not null, for a channel that did not come back.
        Json.Bool(Back && Channel.Inverted);
        Json.Key("unrecognised");
        Json.Bool(Channel.Unrecognised);
        // The same tenth of a decibel as the text.
        Json.Key("residual_db");
        // -45.26 becomes -452.6, then -453, then -45.3. A channel without a residual gets null,
        // which keeps it apart from a residual of 0.0.
        Json.Optional(Channel.ResidualDb
                          ? std::optional<double>(std::round(*Channel.ResidualDb * 10.0) / 10.0)
                          : std::nullopt);
        Json.EndObject();
    }
    Json.EndArray();
}

// What the loop lost, inserted, changed and drifted by.
void BreaksJson(TJsonWriter& Json, const TLoopResult& Result)
{
    // Writes its keys straight into the object the caller has open, so it must be called between
    // that object's BeginObject and EndObject.
    Json.Key("settling_frames");
    Json.Integer(Result.SettlingFrames);
    Json.Key("lost_frames");
    Json.Integer(Result.LostFrames);
    Json.Key("lost_stretches");
    Json.Integer(Result.LostStretches);
    Json.Key("inserted_frames");
    Json.Integer(Result.InsertedFrames);
    Json.Key("inserted_stretches");
    Json.Integer(Result.InsertedStretches);
    Json.Key("changed_frames");
    Json.Integer(Result.ChangedFrames);
    // What the changed frames of an integer format came to, as the text
    // says it.
    Json.Key("largest_change_steps");
    // Null rather than 0 when no step count applies, as with floats.
    Json.Optional(Result.LargestChangeSteps > 0
                      ? std::optional<std::int64_t>(Result.LargestChangeSteps)
                      : std::nullopt);
    Json.Key("changes_one_step_nearer_zero");
    // Tied to the same condition as the step count, so the flag is never true beside a null.
    Json.Bool(Result.LargestChangeSteps > 0 && Result.ChangesOneStepNearerZero);
    // One level where the channels agree; else only theirs.
    const std::optional<double> Level = Result.LevelDb();
    Json.Key("level_db");
    Json.Optional(Level ? std::optional<double>(Rounded(*Level)) : std::nullopt);
    Json.Key("inverted");
    Json.Bool(Result.Inverted());
    Json.Key("channels_swapped");
    Json.Bool(Result.ChannelsSwapped());
    Json.Key("channel_missing");
    Json.Bool(Result.ChannelMissing());
    Json.Key("drift_ppm");
    // The drift keys are written even with no drift steps, where the text leaves its line out.
    Json.Number(Rounded(Result.DriftPpm));
    Json.Key("drift_frames");
    Json.Integer(Result.DriftFrames);
    Json.Key("drift_steps");
    Json.Integer(Result.DriftSteps);
}

} // namespace

// Writes one object at the writer's current place. Every key is written whatever the loop did,
// with null where a value does not apply, so a reader can count on the same set of keys each time.
void WriteLoopResultJson(TJsonWriter& Json, const TLoopResult& Result)
{
    Json.BeginObject();
    Json.Key("signal");
    Json.String(Result.Signal == TLoopSignal::Patterns ? "patterns" : "noise");
    Json.Key("format");
    Json.String(FormatName(Result.Format));
    Json.Key("recorded_frames");
    Json.Integer(Result.RecordedFrames);
    Json.Key("nothing_came_back");
    Json.Bool(Result.NothingCameBack());
    // The delay of the first channel that came back; the others can differ and have theirs under
    // "channels".
    const std::optional<std::int64_t> Delay = Result.DelayFrames();
    Json.Key("delay_frames");
    Json.Optional(Delay);
    Json.Key("delay_ms");
    // Delay must hold a value before it is dereferenced for the conversion.
    Json.Optional(Delay ? std::optional<double>(Rounded(Result.DelayMs(*Delay))) : std::nullopt);
    Json.Key("exact");
    // Three outcomes: true, false, or null for noise, which cannot be judged bit for bit.
    Json.Optional(Result.Exact());
    BreaksJson(Json, Result);
    Json.Key("searched_delay_frames");
    Json.Integer(Result.SearchedDelayFrames);
    Json.Key("search_too_short");
    Json.Bool(Result.SearchTooShort);
    Json.Key("unread_frames");
    Json.Integer(Result.UnreadFrames);
    Json.Key("events");
    EventsJson(Json, Result);
    Json.Key("events_left_out");
    Json.Integer(Result.EventsLeftOut);
    Json.Key("channels");
    ChannelsJson(Json, Result);
    Json.EndObject();
}

} // namespace tandemo
