// SPDX-License-Identifier: MIT

#include "cli/ListReport.h"

#include <string>

#include "Tandemomain/DeviceEntry.h"
#include "text/JsonWriter.h"
#include "Tandemomain/TestLog.h"
#include "text/Number.h"
#include "text/Version.h"

namespace tandemo {

namespace {

// Turns the facts gathered about host APIs and devices into a list, as text lines or as one JSON
// document. The text walks the host APIs and, within each, the devices that belong to it; the JSON
// has two flat arrays tied together by the host API's index. A probe, when the caller passes one,
// is called for each device in the middle of the output, and its answer goes through the helpers
// for one side. Both forms keep apart a part without a value, which the probe did not settle, and
// an empty list, which means that nothing was taken.
std::string Milliseconds(double Seconds)
{
    return Fixed(Seconds * 1000.0, 1) + " ms";
}

std::string Rate(double Hertz)
{
    return Short(Hertz) + " Hz";
}

// A name on one line of the list, whose fields tabs separate: a tab, a new
// line and the backslash that would tell them apart written as \t, \n and
// \\.
std::string Escaped(const std::string& Name)
{
    std::string Text;
    for (const char C : Name) {
        if (C == '\t')
            Text += "\\t";
        else if (C == '\n')
            Text += "\\n";
        else if (C == '\\')
            Text += "\\\\";
        else
            Text += C;
    }
    return Text;
}

// The words for a part whose list came back empty: plain "none" without a refusal, else the
// library's text and code, as in "none (text, -1: host text)". The host's text is escaped because
// a tab or a new line in it would break the line into wrong fields.
std::string Refused(const std::optional<TFormatAnswer>& Refusal)
{
    if (!Refusal)
        return "none";
    std::string Words = "none (" + Refusal->ErrorText + ", " + std::to_string(Refusal->Code);
    if (!Refusal->HostErrorText.empty())
        Words += ": " + Escaped(Refusal->HostErrorText);
    return Words + ")";
}

// One side's line under its device: what it accepts, part by part, and
// where the probe stopped.
void WriteSideText(const char* Side, const TSideAccepts& Accepts, const TDeviceAccepts& Device,
                   int MostChannels, std::ostream& Out)
{
    Out << "    " << Side;
    // A part without a value prints nothing here and is accounted for by the words at the end of
    // the line. An empty list is an answer, so it prints "none" and the reason.
    if (Accepts.Rates) {
        std::vector<std::string> Rates;
        for (const double Rate : *Accepts.Rates)
            Rates.push_back(Short(Rate));
        Out << "	rates: "
            << (Rates.empty() ? Refused(Accepts.Refusal) : Joined(Rates, ", ") + " Hz");
    }
    if (Accepts.Channels) {
        Out << "	channels: "
            << (Accepts.Channels->empty() ? Refused(Accepts.Refusal)
                                          : ChannelRanges(*Accepts.Channels));
        // The probe may have asked about fewer channels than the device claims. With 64 asked of
        // 128 this adds "(asked up to 64 of 128)", so that the ranges are not read as an answer
        // for the counts above 64.
        if (Accepts.ChannelsAsked < MostChannels)
            Out << " (asked up to " << Accepts.ChannelsAsked << " of " << MostChannels << ")";
    }
    if (Accepts.Formats) {
        std::vector<std::string> Formats;
        for (const TSampleFormat Format : *Accepts.Formats)
            Formats.push_back(FormatName(Format));
        Out << "	formats: "
            << (Formats.empty() ? Refused(Accepts.Refusal) : Joined(Formats, ", "));
    }
    // One missing part is enough for these words. The seconds are those of the whole device, so
    // both of its sides show the same figure.
    if (!Accepts.Rates || !Accepts.Channels || !Accepts.Formats)
        Out << "	probe cut short after " << Fixed(Device.Seconds, 1) << " s";
    Out << '\n';
}

void WriteAcceptsText(const TDeviceFacts& Device, const TDeviceAccepts& Accepts, std::ostream& Out)
{
    // A side without a value gets no line at all, whereas the JSON writes it as null. The maximum
    // passed along is the one for the same direction, as WriteSideText compares it with the count
    // asked.
    if (Accepts.Input)
        WriteSideText("input", *Accepts.Input, Accepts, Device.MaxInputChannels, Out);
    if (Accepts.Output)
        WriteSideText("output", *Accepts.Output, Accepts, Device.MaxOutputChannels, Out);
}

void WriteSideJson(TJsonWriter& Json, const std::optional<TSideAccepts>& Side)
{
    // The caller has already written the key, so a missing side still has to write a value.
    if (!Side) {
        Json.Null();
        return;
    }
    Json.BeginObject();
    Json.Key("rates");
    // Here and for the channels and formats below, null means that the probe has no answer and []
    // that nothing was taken. The key is written in either case, so a side that is present has the
    // same members each time.
    if (Side->Rates) {
        Json.BeginArray();
        for (const double Rate : *Side->Rates)
            Json.Number(Rate);
        Json.EndArray();
    } else {
        Json.Null();
    }
    Json.Key("channels");
    if (Side->Channels) {
        Json.BeginArray();
        for (const int Count : *Side->Channels)
            Json.Integer(Count);
        Json.EndArray();
    } else {
        Json.Null();
    }
    // Set against the device's max_input_channels or max_output_channels, this tells a reader
    // whether "channels" covers the whole range.
    Json.Key("channels_asked");
    Json.Integer(Side->ChannelsAsked);
    Json.Key("formats");
    if (Side->Formats) {
        Json.BeginArray();
        for (const TSampleFormat Format : *Side->Formats)
            Json.String(FormatName(Format));
        Json.EndArray();
    } else {
        Json.Null();
    }
    // The library's answer to a question it refused, which says why a part
    // that took nothing took nothing.
    Json.Key("refusal");
    if (Side->Refusal) {
        Json.BeginObject();
        Json.Key("code");
        Json.Integer(Side->Refusal->Code);
        Json.Key("text");
        Json.String(Side->Refusal->ErrorText);
        Json.Key("host_error");
        if (Side->Refusal->HostErrorText.empty())
            Json.Null();
        else
            Json.String(Side->Refusal->HostErrorText);
        Json.EndObject();
    } else {
        Json.Null();
    }
    Json.EndObject();
}

// Adds one member to the device's object, which WriteListJson must still have open.
void WriteAcceptsJson(TJsonWriter& Json, const TDeviceAccepts& Accepts)
{
    Json.Key("accepts");
    Json.BeginObject();
    Json.Key("input");
    WriteSideJson(Json, Accepts.Input);
    Json.Key("output");
    WriteSideJson(Json, Accepts.Output);
    // This is the probe's own flag, while the text works out the same words from the parts that
    // are missing.
    Json.Key("cut_short");
    Json.Bool(Accepts.CutShort);
    Json.Key("seconds");
    Json.Number(Accepts.Seconds);
    Json.EndObject();
}

} // namespace

// Expects the counts in ascending order without repeats, as a range grows only while the next
// count is exactly one more. For 2, 4, 5, 6 the first range is index 0 alone, "2", and the second
// runs from index 1 to 3, giving "2, 4-6". Two neighbours are joined as well: 1, 2, 4 gives "1-2,
// 4". No counts give an empty string.
std::string ChannelRanges(const std::vector<int>& Counts)
{
    std::vector<std::string> Ranges;
    // The loop has no step of its own: First jumps past the range just written, at the end of the
    // body.
    for (std::size_t First = 0; First < Counts.size();) {
        std::size_t Last = First;
        while (Last + 1 < Counts.size() && Counts[Last + 1] == Counts[Last] + 1)
            ++Last;
        Ranges.push_back(Last == First
                             ? std::to_string(Counts[First])
                             : std::to_string(Counts[First]) + "-" + std::to_string(Counts[Last]));
        First = Last + 1;
    }
    return Joined(Ranges, ", ");
}

// Goes through all devices once for each host API, so they come out grouped whatever their order
// in System.Devices. A device whose host API is not in the list is not printed.
void WriteListText(const TAudioSystem& System, std::ostream& Out, const TAcceptsProbe& Accepts)
{
    for (const std::string& Line :
         TestLog::VersionLines(System.VersionText.c_str(), System.Version))
        Out << Line << '\n';
    for (const THostApiFacts& HostApi : System.HostApis) {
        Out << '\n'
            << "Host API " << HostApi.Index << " = " << Escaped(HostApi.Name)
            << (HostApi.Index == System.DefaultHostApi ? "\t(default)" : "")
            << "\tdevices: " << HostApi.DeviceCount << '\n';
        for (const TDeviceFacts& Device : System.Devices) {
            if (Device.HostApi != HostApi.Index)
                continue;
            Out << "  " << Device.Index << " = " << Escaped(Device.Name)
                << "\tin: " << Device.MaxInputChannels << "\tout: " << Device.MaxOutputChannels
                << '\t' << Rate(Device.DefaultSampleRate)
                << "\tlow latency in: " << Milliseconds(Device.DefaultLowInputLatency)
                << "\tout: " << Milliseconds(Device.DefaultLowOutputLatency);
            // One device can carry both marks. A host API without a default holds a negative
            // index, which matches no device.
            if (Device.Index == HostApi.DefaultInput)
                Out << "\t(default input)";
            if (Device.Index == HostApi.DefaultOutput)
                Out << "\t(default output)";
            Out << '\n';
            // The default argument is an empty function, which tests as false, so a plain list
            // probes nothing.
            if (Accepts) {
                // The device's line is out before its probe takes its time.
                Out.flush();
                WriteAcceptsText(Device, Accepts(Device), Out);
            }
        }
    }
}

// Writes into an object the caller has opened, and leaves it open. The two "version" keys do not
// clash, as the library's sits inside "portaudio".
void WriteVersionMembers(TJsonWriter& Json, const TAudioSystem& System)
{
    Json.Key("version");
    Json.String(TandemoVersion());
    Json.Key("portaudio");
    Json.BeginObject();
    Json.Key("version_text");
    Json.String(System.VersionText);
    Json.Key("version");
    Json.Integer(System.Version);
    Json.EndObject();
}

void WriteListJson(const TAudioSystem& System, std::ostream& Out, const TAcceptsProbe& Accepts)
{
    TJsonWriter Json(Out);
    Json.BeginObject();
    WriteVersionMembers(Json, System);
    Json.Key("default_host_api");
    Json.Integer(System.DefaultHostApi);

    Json.Key("host_apis");
    Json.BeginArray();
    for (const THostApiFacts& HostApi : System.HostApis) {
        Json.BeginObject();
        Json.Key("index");
        Json.Integer(HostApi.Index);
        Json.Key("name");
        Json.String(HostApi.Name);
        Json.Key("default");
        Json.Bool(HostApi.Index == System.DefaultHostApi);
        Json.Key("device_count");
        Json.Integer(HostApi.DeviceCount);
        Json.Key("default_input");
        // A negative index means that there is no default device. It is passed on as no value, so
        // that a reader does not take it for a device's index.
        Json.Optional(HostApi.DefaultInput >= 0 ? std::optional<int>(HostApi.DefaultInput)
                                                : std::nullopt);
        Json.Key("default_output");
        Json.Optional(HostApi.DefaultOutput >= 0 ? std::optional<int>(HostApi.DefaultOutput)
                                                 : std::nullopt);
        Json.EndObject();
    }
    Json.EndArray();

    Json.Key("devices");
    Json.BeginArray();
    for (const TDeviceFacts& Device : System.Devices) {
        Json.BeginObject();
        Json.Key("index");
        Json.Integer(Device.Index);
        Json.Key("host_api");
        Json.Integer(Device.HostApi);
        Json.Key("name");
        Json.String(Device.Name);
        Json.Key("max_input_channels");
        Json.Integer(Device.MaxInputChannels);
        Json.Key("max_output_channels");
        Json.Integer(Device.MaxOutputChannels);
        Json.Key("default_sample_rate");
        Json.Number(Device.DefaultSampleRate);
        Json.Key("default_low_input_latency_ms");
        // The facts hold seconds and the key promises milliseconds: 0.01 is written as 10.
        Json.Number(Device.DefaultLowInputLatency * 1000.0);
        Json.Key("default_low_output_latency_ms");
        Json.Number(Device.DefaultLowOutputLatency * 1000.0);
        // Without a probe the member is left out rather than null, so its absence means that
        // nobody asked.
        if (Accepts)
            WriteAcceptsJson(Json, Accepts(Device));
        Json.EndObject();
    }
    Json.EndArray();
    Json.EndObject();
}

} // namespace tandemo
