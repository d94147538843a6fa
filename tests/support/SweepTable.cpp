// SPDX-License-Identifier: MIT

#include "support/SweepTable.h"

#include <sstream>

// Turns the sweep's printed text back into values for tests. The row parser skips lines until one
// starts with the heading, then reads words in column order up to the first blank line.
std::vector<TSweepRow> SweepRowsOf(const std::string& Text, bool Loopback)
{
    std::vector<TSweepRow> Rows;
    std::istringstream Lines(Text);
    bool InTable = false;
    for (std::string Line; std::getline(Lines, Line);) {
        if (!InTable) {
            InTable = Line.find("rate Hz  frames  layout") == 0;
            continue;
        }
        if (Line.empty())
            break;
        std::istringstream Cells(Line);
        TSweepRow Row;
        std::string Frames, Skipped;
        Cells >> Row.Rate >> Frames >> Row.Layout >> Row.Result;
        // "not" opens a two-word result, so its second word is taken here; otherwise every later
        // column would shift by one.
        if (Row.Result == "not") {
            Cells >> Skipped;
            Row.Result += " " + Skipped;
        }
        // callbacks, glitches, the three intervals and the CPU load.
        for (int Column = 0; Column < 6; ++Column)
            Cells >> Skipped;
        Cells >> Row.Reported;
        if (Loopback)
            Cells >> Row.Measured >> Row.Lost;
        std::getline(Cells >> std::ws, Row.Why);
        Row.Frames = std::stoi(Frames);
        Rows.push_back(Row);
    }
    return Rows;
}

std::string LastLine(const std::string& Text)
{
    const std::size_t End = Text.find_last_not_of('\n');
    if (End == std::string::npos)
        return {};
    const std::size_t Begin = Text.rfind('\n', End);
    // With no newline before End, rfind gives npos and the unsigned subtraction wraps: for "abc",
    // 2 - npos is 3, the whole length.
    return Text.substr(Begin == std::string::npos ? 0 : Begin + 1, End - Text.rfind('\n', End));
}
