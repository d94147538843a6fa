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

} // namespace

void WriteListText(const TAudioSystem& System, std::ostream& Out)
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
            if (Device.Index == HostApi.DefaultInput)
                Out << "\t(default input)";
            if (Device.Index == HostApi.DefaultOutput)
                Out << "\t(default output)";
            Out << '\n';
        }
    }
}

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

void WriteListJson(const TAudioSystem& System, std::ostream& Out)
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
        Json.Number(Device.DefaultLowInputLatency * 1000.0);
        Json.Key("default_low_output_latency_ms");
        Json.Number(Device.DefaultLowOutputLatency * 1000.0);
        Json.EndObject();
    }
    Json.EndArray();
    Json.EndObject();
}

} // namespace tandemo
