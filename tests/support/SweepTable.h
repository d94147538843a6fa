// SPDX-License-Identifier: MIT

#pragma once

// The sweep's text as the tests read it back: the rows of its table and
// its last line.

#include <string>
#include <vector>

// One row of the sweep's table, as the text gives it.
struct TSweepRow {
    std::string Rate;
    int Frames = 0;
    std::string Layout;
    std::string Result;
    std::string Reported;
    // With a loop only.
    std::string Measured;
    std::string Lost;
    std::string Why;
};

// The rows of the table: the lines after its heading up to the blank line.
// Loopback: the table has the loop's columns.
std::vector<TSweepRow> SweepRowsOf(const std::string& Text, bool Loopback);

// The last line of Text that is not empty.
std::string LastLine(const std::string& Text);
