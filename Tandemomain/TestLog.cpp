// SPDX-License-Identifier: MIT

#include "Tandemomain/TestLog.h"

namespace TestLog {
namespace {

// Builds the log's text blocks as lists of lines and leaves writing them to the caller. Apart from
// the library's error text, which ErrorLines looks up itself, the content comes from arguments and
// constants, so no state is kept between calls.
const char* LayoutText(bool NonInterleaved)
{
    return NonInterleaved ? "NOT interleaved" : "interleaved";
}

} // namespace

std::vector<std::string> VersionLines(const char* VersionText, int Version)
{
    // Building a std::string from a null pointer is undefined, so a null text becomes an empty one
    // and the label stays.
    return {std::string("PA version text:\t") + (VersionText != nullptr ? VersionText : ""),
            "PA version int:\t" + std::to_string(Version), RuleLine};
}

std::vector<std::string> SelectionLines(int HostApi, PaDeviceIndex InputDevice,
                                        PaDeviceIndex OutputDevice)
{
    return {"  Host API: \t" + std::to_string(HostApi),
            "  Input Device: \t" + std::to_string(InputDevice),
            "  Output Device: \t" + std::to_string(OutputDevice), RuleLine, ""};
}

std::vector<std::string> HeaderLines(PaDeviceIndex InputDevice, PaDeviceIndex OutputDevice)
{
    return {"API / Inputs and Outputs:", " Input  Device = " + std::to_string(InputDevice),
            " Output Device = " + std::to_string(OutputDevice), RuleLine, ""};
}

std::string ConfigurationLine(std::uint32_t Number)
{
    // Button2Click counts from 0, so its four runs are logged as Configuration 0 to 3.
    return "Configuration " + std::to_string(Number);
}

std::vector<std::string> ParameterLines(const TDuplexSetup& Setup)
{
    // The frame count is shown as configured: a negative one keeps its sign here, though
    // FramesPerBuffer turns it into paFramesPerBufferUnspecified.
    return {std::string(" input:\t\t") + LayoutText(Setup.InputNonInterleaved),
            std::string(" output:\t\t") + LayoutText(Setup.OutputNonInterleaved),
            " input channels:\t" + std::to_string(Setup.InputChannels),
            " output channels:\t" + std::to_string(Setup.OutputChannels),
            "framesPerCallback:\t" + std::to_string(Setup.FramesPerCallback)};
}

std::vector<std::string> ErrorLines(PaError Code, const std::string& HostErrorText)
{
    const char* Text = Pa_GetErrorText(Code);
    std::vector<std::string> Lines = {"", "** An error occured while using the portaudio stream **",
                                      "     Error number:\t" + std::to_string(Code),
                                      std::string("     Error message:\t") +
                                          (Text != nullptr ? Text : "")};
    // Without host text the block ends at the error message, four lines instead of five.
    if (!HostErrorText.empty())
        Lines.push_back("     Host error:\t" + HostErrorText);
    return Lines;
}

} // namespace TestLog
