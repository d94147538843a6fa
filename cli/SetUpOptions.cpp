// SPDX-License-Identifier: MIT

#include "cli/SetUpOptions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "text/Number.h"

namespace tandemo {

namespace {

// The comma-separated items of Value; an empty item stays, to be refused.
std::vector<std::string> Items(const std::string& Value)
{
    // The result has at least one item, which ReadChannels relies on when it takes the first and
    // the last. An empty Value gives one empty item, and "1,,2" gives "1", "" and "2".
    std::vector<std::string> Parts;
    std::size_t Start = 0;
    while (true) {
        const std::size_t Comma = Value.find(',', Start);
        // Without a further comma, Comma is npos and the length asked for reaches past the end, so
        // substr takes the rest. After a trailing comma Start equals the size, which substr allows
        // and answers with an empty item.
        Parts.push_back(Value.substr(Start, Comma - Start));
        if (Comma == std::string::npos)
            return Parts;
        Start = Comma + 1;
    }
}

// The whole text must be a number within Least and Most, both included. from_chars takes no
// leading space or plus sign and reports overflow as an error; comparing Stop with End refuses
// what is left over, so "48000.5" and "48k" give nothing.
std::optional<std::int32_t> CountOf(const std::string& Text, std::int32_t Least, std::int32_t Most)
{
    std::int32_t Value = 0;
    const char* End = Text.data() + Text.size();
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
    if (Text.empty() || Error != std::errc() || Stop != End || Value < Least || Value > Most)
        return std::nullopt;
    return Value;
}

// As in the other readers here, the text returned is the problem, and nothing means that the value
// was taken.
std::optional<std::string> ReadRates(const std::string& Value, TCommand& Command)
{
    if (Value == "device") {
        // One entry without a value stands for the devices' default rate. Only the word alone is
        // taken: "device,48000" goes on to the loop and is refused at its first item.
        Command.Rates = {std::nullopt};
        return std::nullopt;
    }
    for (const std::string& Item : Items(Value)) {
        // Whole hertz: a fraction the library may round away would be
        // reported as a rate the stream never ran at.
        const auto Rate =
            CountOf(Item, std::int32_t(LeastSampleRate), std::int32_t(MostSampleRate));
        if (!Rate)
            return "--rate needs a sample rate in whole Hz from " + Short(LeastSampleRate) +
                   " to " + Short(MostSampleRate) +
                   " (or several, comma-separated, for --sweep), or " +
                   "'device' for the devices' default rate, not '" + Value + "'";
        Command.Rates.push_back(double(*Rate));
    }
    return std::nullopt;
}

// Items are added as they are read: with "128,x" the 128 is already in the command when the
// problem comes back, so the command counts only if there is none.
std::optional<std::string> ReadFrames(const std::string& Value, TCommand& Command)
{
    for (const std::string& Item : Items(Value)) {
        const auto Frames = CountOf(Item, 1, MostFramesPerBuffer);
        if (!Frames)
            return "--frames needs a number of frames per buffer from 1 to " +
                   std::to_string(MostFramesPerBuffer) +
                   " (or several, comma-separated, for --sweep), not '" + Value + "'";
        Command.Frames.push_back(*Frames);
    }
    return std::nullopt;
}

std::optional<std::string> ReadChannels(const std::string& Value, TStreamChoice& Stream)
{
    const std::vector<std::string> Counts = Items(Value);
    const auto In = CountOf(Counts.front(), 1, MostChannels);
    // A single count serves both directions, so "2" means 2 in and 2 out, and "1,2" means 1 in and
    // 2 out. Three or more items also copy the first here, and the size check below refuses them.
    const auto Out = Counts.size() == 2 ? CountOf(Counts.back(), 1, MostChannels) : In;
    if (Counts.size() > 2 || !In || !Out)
        return "--channels needs IN or IN,OUT, each from 1 to " + std::to_string(MostChannels) +
               ", not '" + Value + "'";
    Stream.InputChannels = *In;
    Stream.OutputChannels = *Out;
    return std::nullopt;
}

std::optional<std::string> ReadLatency(const std::string& Value, TStreamChoice& Stream)
{
    if (Value == "low" || Value == "high") {
        // Only the kind changes; Seconds keeps what it held.
        Stream.Latency.Kind = Value == "low" ? TLatencyKind::Low : TLatencyKind::High;
        return std::nullopt;
    }
    const std::optional<double> Seconds = SecondsOf(Value);
    // SecondsOf checks only that the number is finite, so zero and negative values are refused
    // here.
    if (!Seconds || *Seconds <= 0.0 || *Seconds > MostLatencySeconds)
        return "--latency needs low, high, or a number of seconds above 0 and at most " +
               Short(MostLatencySeconds) + ", not '" + Value + "'";
    Stream.Latency = {TLatencyKind::Given, *Seconds};
    return std::nullopt;
}

// The layouts by configuration number or by the letters of input and
// output: i interleaved, n non-interleaved ("ii" is configuration 0).
std::optional<std::string> ReadLayouts(const std::string& Value, TStreamChoice& Stream)
{
    const std::size_t Count = TestConfigurations.size();
    unsigned Layouts = 0;
    for (const std::string& Item : Items(Value)) {
        // Count is one past the last configuration and marks an item that matched none.
        std::size_t Found = Count;
        for (std::size_t N = 0; N < Count; ++N)
            if (Item == LayoutName(int(N)) || Item == std::to_string(N))
                Found = N;
        if (Found == Count)
            return "--layout needs layouts by number (0 to 3) or as ii, in, ni, nn (input "
                   "then output: i interleaved, n non-interleaved), comma-separated, not '" +
                   Value + "'";
        // One bit for each configuration: "0,2" gives 1 + 4 = 5. Naming one twice sets the same
        // bit again and changes nothing. The mask reaches Stream only once all items are read.
        Layouts |= 1u << Found;
    }
    Stream.Layouts = Layouts;
    return std::nullopt;
}

// ApplySetUp takes a name it has no branch for as --format, so an option added here needs a branch
// there as well.
constexpr std::array<std::string_view, 6> SetUpOptions = {"--rate",   "--frames",  "--channels",
                                                          "--format", "--latency", "--layout"};

} // namespace

std::optional<double> SecondsOf(const std::string& Text)
{
    double Value = 0.0;
    const char* End = Text.data() + Text.size();
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
    // from_chars reads "inf" and "nan" as numbers, which is why isfinite is asked too.
    if (Text.empty() || Error != std::errc() || Stop != End || !std::isfinite(Value))
        return std::nullopt;
    return Value;
}

bool IsSetUpOption(std::string_view Name)
{
    for (const std::string_view Option : SetUpOptions)
        if (Name == Option)
            return true;
    return false;
}

// Name must be one that IsSetUpOption accepts, as what follows the last branch reads Value as a
// sample format without looking at Name.
std::optional<std::string> ApplySetUp(TCommand& Command, const std::string& Name,
                                      const std::string& Value)
{
    if (Name == "--rate")
        return ReadRates(Value, Command);
    if (Name == "--frames")
        return ReadFrames(Value, Command);
    if (Name == "--channels")
        return ReadChannels(Value, Command.Stream);
    if (Name == "--latency")
        return ReadLatency(Value, Command.Stream);
    if (Name == "--layout") {
        Command.LayoutsGiven = true;
        return ReadLayouts(Value, Command.Stream);
    }
    const std::optional<TSampleFormat> Format = FormatNamed(Value);
    if (!Format)
        return "--format needs float32, int32, int24 or int16, not '" + Value + "'";
    Command.Stream.Format = *Format;
    return std::nullopt;
}

} // namespace tandemo
