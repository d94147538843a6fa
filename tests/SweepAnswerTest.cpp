// SPDX-License-Identifier: MIT

// The sweep's answer: the lowest buffer at which every chosen layout ran
// clean, whatever order the steps came in and however often a size was
// given.

#include <gtest/gtest.h>

#include "run/SweepRun.h"

namespace {

using namespace tandemo;

// Builds lists of finished steps by hand and checks which rate and frames SweepAnswer picks from
// them, with no stream involved. Each table row pairs its steps with a mask of the chosen layouts
// and the answer expected; one loop hands both to SweepAnswer and compares.
TSweepStep Step(double Rate, std::int32_t Frames, int Layout, bool Worked)
{
    TSweepStep Made;
    Made.Rate = Rate;
    Made.Frames = Frames;
    Made.Layout = Layout;
    Made.Worked = Worked;
    return Made;
}

struct TCase {
    const char* Name;
    std::vector<TSweepStep> Steps;
    // A bit mask by layout number: bit n set means layout n was chosen, so 1u asks for layout 0
    // alone.
    unsigned Layouts;
    // The answer's rate and frames; 0 frames for none.
    double Rate;
    std::int32_t Frames;
};

TEST(SweepAnswer, IsTheLowestBufferAtWhichEveryLayoutRanClean)
{
    const unsigned Both = 0b1001u; // layouts 0 and 3
    const TCase Cases[] = {
        {"the lowest clean size wins",
         {Step(48000, 256, 0, true), Step(48000, 64, 0, true)},
         1u,
         48000,
         64},
        {"a failed size is passed over",
         {Step(48000, 64, 0, false), Step(48000, 128, 0, true)},
         1u,
         48000,
         128},
        {"one layout failing spoils the size",
         {Step(48000, 64, 0, true), Step(48000, 64, 3, false), Step(48000, 128, 0, true),
          Step(48000, 128, 3, true)},
         Both,
         48000,
         128},
        {"a size given twice: a clean layout twice is not every layout",
         {Step(48000, 64, 0, true), Step(48000, 64, 3, false), Step(48000, 64, 0, true),
          Step(48000, 64, 3, false)},
         Both,
         0,
         0},
        {"a layout that never ran is not clean", {Step(48000, 64, 0, true)}, Both, 0, 0},
        {"of two rates as low, the higher",
         {Step(44100, 64, 0, true), Step(96000, 64, 0, true), Step(48000, 64, 0, true)},
         1u,
         96000,
         64},
        {"none clean", {Step(44100, 64, 0, false)}, 1u, 0, 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::optional<TSweepAnswer> Answer = SweepAnswer(Case.Steps, Case.Layouts);
        // A row without an answer ends here, since the checks further down read through the
        // optional.
        if (Case.Frames == 0) {
            EXPECT_FALSE(Answer.has_value());
            continue;
        }
        // ASSERT leaves the whole test, so rows after a missing answer do not run; EXPECT would go
        // on and dereference an empty optional.
        ASSERT_TRUE(Answer.has_value());
        EXPECT_EQ(Answer->Frames, Case.Frames);
        EXPECT_EQ(Answer->Rate, Case.Rate);
    }
}

} // namespace
