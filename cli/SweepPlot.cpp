// SPDX-License-Identifier: MIT

#include "cli/SweepReport.h"

namespace tandemo {

void WriteSweepPlotSvg(const TSweepReport& Report, std::ostream& Out)
{
    (void)Report;
    Out << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n";
}

} // namespace tandemo
