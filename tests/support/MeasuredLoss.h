// SPDX-License-Identifier: MIT

#pragma once

// A check's text report through a real PipeWire loop: PipeWire drops and
// repeats whole blocks at a 64-frame quantum, even on an idle machine, and
// the check names each loss. Whether a run carries any depends on the
// machine; that the loop exists and every fault is a measured loss does
// not.

#include <regex>
#include <sstream>
#include <string>

// Empty when the report holds four verdicts, each "worked" or failed only
// on frames lost or inserted; else what breaks that.
inline std::string FaultsOtherThanMeasuredLoss(const std::string& Report)
{
    static const std::regex Loss("[0-9]+ frames? (lost|inserted) in [0-9]+ stretch(es)?");
    std::istringstream Lines(Report);
    int Verdicts = 0;
    for (std::string Line; std::getline(Lines, Line);) {
        if (Line == "  verdict: worked") {
            ++Verdicts;
            continue;
        }
        const std::string Failed = "  verdict: failed: ";
        if (Line.rfind(Failed, 0) != 0)
            continue;
        ++Verdicts;
        std::istringstream Causes(Line.substr(Failed.size()));
        for (std::string Cause; std::getline(Causes, Cause, ';');) {
            if (Cause.rfind(' ', 0) == 0)
                Cause.erase(0, 1);
            if (!std::regex_match(Cause, Loss))
                return "a fault that is no measured loss: " + Cause;
        }
    }
    return Verdicts == 4 ? std::string() : std::to_string(Verdicts) + " verdicts, not 4";
}
