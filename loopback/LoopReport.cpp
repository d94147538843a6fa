// SPDX-License-Identifier: MIT

#include <cmath>
#include <cstdio>

#include "LoopAnalysis.h"

namespace tandemo {

namespace {

std::string Fixed(double Value)
{
    // No "-0.00" for a level that is as good as unchanged.
    if (std::abs(Value) < 0.005)
        Value = 0.0;
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.2f", Value);
    return Text;
}

std::string Stretches(std::int64_t Frames, std::int64_t Count)
{
    return std::to_string(Frames) + " frames in " + std::to_string(Count) +
           (Count == 1 ? " stretch" : " stretches");
}

std::string JsonBool(bool Value)
{
    return Value ? "true" : "false";
}

} // namespace

std::string LoopResultText(const TLoopResult& Result)
{
    std::string Text = Result.Signal == TLoopSignal::Patterns
                           ? "  loopback: sample patterns at full scale, bit for bit\n"
                           : "  loopback: noise at -20 dBFS\n";
    Text += "  recorded: " + std::to_string(Result.RecordedFrames) + " frames\n";
    if (Result.NothingCameBack()) {
        Text += "  nothing came back";
        if (Result.ChangedFrames > 0)
            Text += " (" + std::to_string(Result.ChangedFrames) +
                    " frames held something else than silence)";
        return Text + "\n";
    }
    for (int C = 0; C < LoopChannels; ++C) {
        const TLoopChannel& Channel = Result.Channels[C];
        Text += "  input channel " + std::to_string(C + 1) + ": ";
        if (Channel.From < 0) {
            Text += "nothing came back\n";
            continue;
        }
        Text += "output channel " + std::to_string(Channel.From + 1) + ", delay " +
                std::to_string(Channel.DelayFrames) + " frames (" +
                Fixed(Result.DelayMs(Channel.DelayFrames)) + " ms), level " +
                Fixed(Channel.LevelDb) + " dB\n";
    }
    Text += "  lost: " + Stretches(Result.LostFrames, Result.LostStretches) + "\n";
    Text += "  inserted: " + Stretches(Result.InsertedFrames, Result.InsertedStretches) + "\n";
    if (Result.ChannelsSwapped())
        Text += "  the channels came back swapped\n";
    else if (Result.ChannelMissing())
        Text += "  an output channel did not come back\n";
    if (const std::optional<bool> Exact = Result.Exact())
        Text += *Exact ? "  bit exact: yes\n"
                       : "  bit exact: no, " + std::to_string(Result.ChangedFrames) +
                             " frames changed\n";
    return Text;
}

std::string LoopResultJson(const TLoopResult& Result)
{
    const std::optional<std::int64_t> Delay = Result.DelayFrames();
    const std::optional<double> Level = Result.LevelDb();
    const std::optional<bool> Exact = Result.Exact();
    std::string Json = "{\"signal\": \"";
    Json += Result.Signal == TLoopSignal::Patterns ? "patterns" : "noise";
    Json += "\", \"recorded_frames\": " + std::to_string(Result.RecordedFrames);
    Json += ", \"nothing_came_back\": " + JsonBool(Result.NothingCameBack());
    Json += ", \"delay_frames\": " + (Delay ? std::to_string(*Delay) : "null");
    Json += ", \"delay_ms\": " + (Delay ? Fixed(Result.DelayMs(*Delay)) : "null");
    Json += ", \"exact\": " + (Exact ? JsonBool(*Exact) : "null");
    Json += ", \"lost_frames\": " + std::to_string(Result.LostFrames);
    Json += ", \"lost_stretches\": " + std::to_string(Result.LostStretches);
    Json += ", \"inserted_frames\": " + std::to_string(Result.InsertedFrames);
    Json += ", \"inserted_stretches\": " + std::to_string(Result.InsertedStretches);
    Json += ", \"changed_frames\": " + std::to_string(Result.ChangedFrames);
    Json += ", \"level_db\": " + (Level ? Fixed(*Level) : "null");
    Json += ", \"channels_swapped\": " + JsonBool(Result.ChannelsSwapped());
    Json += ", \"channel_missing\": " + JsonBool(Result.ChannelMissing());
    Json += ", \"channels\": [";
    for (int C = 0; C < LoopChannels; ++C) {
        const TLoopChannel& Channel = Result.Channels[C];
        Json += C > 0 ? ", {" : "{";
        if (Channel.From < 0) {
            Json +=
                "\"from\": null, \"delay_frames\": null, \"delay_ms\": null, \"level_db\": null}";
            continue;
        }
        Json += "\"from\": " + std::to_string(Channel.From) +
                ", \"delay_frames\": " + std::to_string(Channel.DelayFrames) +
                ", \"delay_ms\": " + Fixed(Result.DelayMs(Channel.DelayFrames)) +
                ", \"level_db\": " + Fixed(Channel.LevelDb) + "}";
    }
    Json += "], \"passed\": " + JsonBool(Result.Passed()) + "}";
    return Json;
}

} // namespace tandemo
