// SPDX-License-Identifier: MIT

#include "cli/ChatterReport.h"

#include "library/LibraryChatter.h"

namespace tandemo {

void WriteChatterText(const TFaceResult& Result, std::ostream& Err)
{
    if (Result.ExitCode == ExitPassed)
        return;
    const TKeptLines Held = HeldChatter();
    if (Held.Lines.empty())
        return;
    // The causes are sought in every held line, whatever its host API, unlike the telling lines
    // below, which are first narrowed to Result.HostApi.
    if (Result.NoDevice)
        for (const std::string& Cause : ChatterCauses(Held.Lines))
            Err << "tandemo: likely why: " << Cause << '\n';
    const std::vector<std::string> Telling = TellingLines(LinesOfHost(Held.Lines, Result.HostApi));
    if (!Telling.empty()) {
        Err << "tandemo: the audio libraries said:\n";
        for (const std::string& Line : Telling)
            Err << "  " << Line << '\n';
    }
    // Reached even when no line was telling, so a failure with held messages still says how to see
    // them.
    Err << "tandemo: --verbose shows all " << Held.Total
        << " lines the audio libraries wrote, as they come\n";
}

void WriteChatterJson(bool Failed, const std::string& HostApi, TJsonWriter& Json)
{
    // The key and its array are written whether or not the check failed, so a reader finds the
    // member in both cases; Failed decides only whether it is filled.
    Json.Key("library_messages");
    Json.BeginArray();
    if (Failed)
        for (const std::string& Line : TellingChatter(HostApi))
            Json.String(Line);
    Json.EndArray();
}

} // namespace tandemo
