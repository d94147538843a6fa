// SPDX-License-Identifier: MIT

#include "run/Refusal.h"

#include "text/Number.h"

namespace tandemo {

namespace {

// Turns a filled-in TRefusal into the sentence a fault shows and the options that would fit.
// PartsWords walks the refused parts in order and has one helper per kind build three pieces: what
// was asked, what is offered and the option to try. RefusalFault joins all three into one
// sentence, RefusalTry joins the options alone, and an empty list from PartsWords sends
// RefusalFault to UnknownWords instead. The functions read the refusal and keep no state between
// calls. Whether both sides have the same device index decides between singular and plural
// wording.
bool OneDevice(const TRefusal& Refusal)
{
    return Refusal.Input.Index == Refusal.Output.Index;
}

// Side brings its own trailing space, so "input " gives "input device 0 (system)" and an empty
// Side gives "device 0 (system)".
std::string Named(const std::string& Side, const TRefusedDevice& Device)
{
    return Side + "device " + std::to_string(Device.Index) + " (" + Device.Name + ")";
}

// Who answers for the pair: "device 0 (system) runs" when both sides are
// one device, else both and "run".
std::string Devices(const TRefusal& Refusal, const char* One, const char* Two)
{
    if (OneDevice(Refusal))
        return Named("", Refusal.Input) + " " + One;
    return Named("input ", Refusal.Input) + " and " + Named("output ", Refusal.Output) + " " + Two;
}

std::string Hz(double Rate)
{
    return Short(Rate) + " Hz";
}

std::string Channels(int Count, const std::string& Side)
{
    return Counted(Count, Side + " channel", Side + " channels");
}

std::string LatencyWords(const TSuggestedLatency& Latency)
{
    // Low leaves the switch for the return below it, so a value outside the enumerators would be
    // worded as low latency too.
    switch (Latency.Kind) {
    case TLatencyKind::High:
        return "the devices' default high latency";
    case TLatencyKind::Given:
        return "a suggested latency of " + Short(Latency.Seconds) + " s";
    case TLatencyKind::Low:
        break;
    }
    return "the devices' default low latency";
}

std::string FormatList(const std::vector<TSampleFormat>& Formats)
{
    std::vector<std::string> Names;
    for (const TSampleFormat Format : Formats)
        Names.push_back(FormatName(Format));
    return Joined(Names, ", ");
}

// The library's words, as a failed call's are given elsewhere:
// "Invalid sample rate (-9997)", with the host's text after them.
std::string LibraryWords(const TRefusal& Refusal)
{
    std::string Text = Refusal.ErrorText + " (" + std::to_string(Refusal.Code) + ")";
    // The colon goes in only with a host text, so an answer without one ends at the code.
    if (!Refusal.HostErrorText.empty())
        Text += ": " + Refusal.HostErrorText;
    return Text;
}

// One refused part: what was asked, what the devices offer in its place,
// and the option that asks for it.
struct TPartWords {
    std::string Asked;
    // A clause with its own subject and verb, since RefusalFault strings several together with ",
    // and ".
    std::string Offered;
    std::string Try;
};

TPartWords RateWords(const TRefusal& Refusal, bool Alone)
{
    TPartWords Words;
    Words.Asked = Hz(Refusal.Rate);
    Words.Offered = Devices(Refusal, "runs at ", "run at ") + Hz(Refusal.OfferedRate);
    Words.Try = "--rate " + Short(Refusal.OfferedRate);
    if (Refusal.OfferedRateIsDefault) {
        Words.Offered += OneDevice(Refusal) ? " (its default rate)" : " (their default rate)";
        // "or --rate device" is added only when the rate is the sole refused part. RefusalTry
        // joins options with spaces, and in "--rate 48000 or --rate device --channels 2,1" it
        // would be unclear what the "or" covers.
        if (Alone)
            Words.Try += " or --rate device";
    }
    return Words;
}

// "input device 0 (system) has 2", for each side asked for more than the
// library took.
TPartWords ChannelWords(const TRefusal& Refusal)
{
    std::vector<std::string> Asked;
    std::vector<std::string> Has;
    const auto Side = [&](const std::string& Name, int Wanted, int Took,
                          const TRefusedDevice& Device) {
        // A side taken with the count asked was not refused, so it is named neither as asked nor
        // as offered.
        if (Wanted == Took)
            return;
        Asked.push_back(Channels(Wanted, Name));
        std::string Offer =
            Named(Name + " ", Device) + " has " + std::to_string(Device.MaxChannels);
        // The device's own maximum can be refused as well. With 8 channels asked, 4 on the device
        // and 2 taken, this reads "has 4, of which the library took 2".
        if (Took != Device.MaxChannels)
            Offer += ", of which the library took " + std::to_string(Took);
        Has.push_back(std::move(Offer));
    };
    Side("input", Refusal.InputChannels, Refusal.OfferedInputChannels, Refusal.Input);
    Side("output", Refusal.OutputChannels, Refusal.OfferedOutputChannels, Refusal.Output);
    TPartWords Words;
    Words.Asked = Joined(Asked, " and ");
    Words.Offered = Joined(Has, ", ");
    // The option carries the counts of both sides, even when only one was refused: 1 input and 2
    // outputs give "--channels 1,2", while 2 and 2 give "--channels 2".
    Words.Try = "--channels " + std::to_string(Refusal.OfferedInputChannels);
    if (Refusal.OfferedInputChannels != Refusal.OfferedOutputChannels)
        Words.Try += "," + std::to_string(Refusal.OfferedOutputChannels);
    return Words;
}

TPartWords FormatWords(const TRefusal& Refusal)
{
    // The option can be fixed because the probe's format change is to float32, and it puts float32
    // first in OfferedFormats before adding others that were taken.
    return {FormatName(Refusal.Format),
            Devices(Refusal, "accepts ", "accept ") + FormatList(Refusal.OfferedFormats),
            "--format float32"};
}

TPartWords LatencyPartWords(const TRefusal& Refusal)
{
    return {LatencyWords(Refusal.Latency),
            Devices(Refusal, "takes its", "take their") + " default low latency", "--latency low"};
}

std::string UnknownWords(const TRefusal& Refusal)
{
    std::string Text =
        "the library refused " + Hz(Refusal.Rate) + ", " + FormatName(Refusal.Format) + ", " +
        Channels(Refusal.InputChannels, "input") + " and " +
        Channels(Refusal.OutputChannels, "output") + " at " + LatencyWords(Refusal.Latency);
    // Tested before Tried, because a probe that was cut short still fills Tried with changes it
    // may not have got round to asking about. Listing them as refused would be untrue.
    if (Refusal.CutShort)
        return Text + "; finding which part it refused was cut short after " +
               Fixed(Refusal.Seconds, 1) + " s";
    // With nothing to try, no part of the set-up differed from what the devices name as theirs.
    if (Refusal.Tried.empty())
        return Text + ", and every part of it is the devices' own";
    return Text +
           ", and refused it as well with each of these alone and with one of each kind "
           "together: " +
           Joined(Refusal.Tried, ", ");
}

std::vector<TPartWords> PartsWords(const TRefusal& Refusal)
{
    std::vector<TPartWords> Words;
    // Taken from the whole list before the loop, since RateWords words its option differently when
    // other options follow it.
    const bool Alone = Refusal.Parts.size() == 1;
    for (const TRefusedPart Part : Refusal.Parts) {
        switch (Part) {
        case TRefusedPart::Rate:
            Words.push_back(RateWords(Refusal, Alone));
            break;
        case TRefusedPart::Channels:
            Words.push_back(ChannelWords(Refusal));
            break;
        case TRefusedPart::Format:
            Words.push_back(FormatWords(Refusal));
            break;
        case TRefusedPart::Latency:
            Words.push_back(LatencyPartWords(Refusal));
            break;
        case TRefusedPart::Unknown:
            // One Unknown drops the parts worded so far; callers take the empty list to mean that
            // no part was found.
            return {};
        }
    }
    return Words;
}

} // namespace

const char* RefusedPartName(TRefusedPart Part)
{
    switch (Part) {
    case TRefusedPart::Rate:
        return "rate";
    case TRefusedPart::Channels:
        return "channels";
    case TRefusedPart::Format:
        return "format";
    case TRefusedPart::Latency:
        return "latency";
    case TRefusedPart::Unknown:
        break;
    }
    return "unknown";
}

std::string RefusalTry(const TRefusal& Refusal)
{
    std::vector<std::string> Options;
    // Keeps the order of Refusal.Parts, so the options line up with the parts as RefusalFault
    // names them.
    for (const TPartWords& Words : PartsWords(Refusal))
        Options.push_back(Words.Try);
    return Joined(Options, " ");
}

std::string RefusalFault(const TRefusal& Refusal)
{
    const std::vector<TPartWords> Parts = PartsWords(Refusal);
    // No option is suggested here, since no change was found that the library takes.
    if (Parts.empty())
        return UnknownWords(Refusal) + "; it said: " + LibraryWords(Refusal);
    std::vector<std::string> Asked;
    std::vector<std::string> Offered;
    for (const TPartWords& Words : Parts) {
        Asked.push_back(Words.Asked);
        Offered.push_back(Words.Offered);
    }
    // A refused rate and input count give "the library refused 44100 Hz, 2 input channels: device
    // 0 (system) runs at 48000 Hz (its default rate), and input device 0 (system) has 1; try
    // --rate 48000 --channels 1,2; it said: ...".
    return "the library refused " + Joined(Asked, ", ") + ": " + Joined(Offered, ", and ") +
           "; try " + RefusalTry(Refusal) + "; it said: " + LibraryWords(Refusal);
}

} // namespace tandemo
