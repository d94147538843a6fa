// SPDX-License-Identifier: MIT

#include "LogLines.h"

// Builds the fixed text blocks of a test log as plain lines, which the caller appends or prints in
// order. An empty string stands for a blank line. The header's extern declaration is what lets
// other sources link to this constant.
const char* const RuleText = "-----------------------------------------------";

TLines VersionLines(const std::string& VersionText, int Version)
{
    return {"PA version text:\t" + VersionText, "PA version int:\t" + std::to_string(Version),
            RuleText};
}

TLines SelectionLines(int HostApi, int InputDevice, int OutputDevice)
{
    // Indices are printed as they come, so -1 shows as -1.
    return {"  Host API: \t" + std::to_string(HostApi),
            "  Input Device: \t" + std::to_string(InputDevice),
            "  Output Device: \t" + std::to_string(OutputDevice), RuleText, ""};
}

TLines TestHeaderLines(int InputDevice, int OutputDevice)
{
    return {"API / Inputs and Outputs:", " Input  Device = " + std::to_string(InputDevice),
            " Output Device = " + std::to_string(OutputDevice), RuleText, ""};
}

TLines ErrorBlockLines(int Code, const std::string& Text)
{
    // The leading blank line sets the block off from whatever was logged before.
    return {"", "** An error occured while using the portaudio stream **",
            "     Error number:\t" + std::to_string(Code), "     Error message:\t" + Text};
}

TLines CompletionLines()
{
    return {"", "** Full duplex sound test complete. **"};
}
