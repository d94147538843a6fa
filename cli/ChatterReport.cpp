// SPDX-License-Identifier: MIT

#include "cli/ChatterReport.h"

#include "cli/CommandLineFace.h"
#include "library/LibraryChatter.h"

namespace tandemo {

void WriteChatterText(int ExitCode, std::ostream& Err)
{
    if (ExitCode == ExitPassed)
        return;
    const std::vector<std::string> Held = HeldChatter();
    if (Held.empty())
        return;
    if (ExitCode == ExitUsage)
        for (const std::string& Cause : ChatterCauses(Held))
            Err << "tandemo: likely why: " << Cause << '\n';
    const std::vector<std::string> Telling = TellingLines(Held);
    if (!Telling.empty()) {
        Err << "tandemo: the audio libraries said:\n";
        for (const std::string& Line : Telling)
            Err << "  " << Line << '\n';
    }
    Err << "tandemo: --verbose shows all " << Held.size()
        << " lines the audio libraries wrote, as they come\n";
}

void WriteChatterJson(bool Failed, TJsonWriter& Json)
{
    Json.Key("library_messages");
    Json.BeginArray();
    if (Failed)
        for (const std::string& Line : TellingChatter())
            Json.String(Line);
    Json.EndArray();
}

} // namespace tandemo
