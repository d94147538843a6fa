// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <map>

#include "app/DisplayCheck.h"

using namespace tandemo;

namespace {

// Runs MissingDisplay over a table of command lines and environments and checks whether it returns
// a message. A lambda answers its variable lookups from the row's own map, so a row spells out the
// variables it depends on. The row's flag is the expected result except on Windows, where no row
// may yield a message.
TEST(DisplayCheck, TheWindowIsRefusedOnlyWhenItsPlatformHasNoDisplayNamed)
{
    struct TCase {
        std::vector<std::string> Arguments;
        std::map<std::string, std::string> Environment;
        bool Missing;
    };
    // With "wayland;xcb" and only DISPLAY set, one usable platform in the list is enough. A
    // -platform argument outranks QT_QPA_PLATFORM, and -display stands in for DISPLAY, so it does
    // not help when wayland is chosen.
    const TCase Cases[] = {
        {{}, {}, true},
        {{}, {{"DISPLAY", ":0"}}, false},
        {{}, {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{}, {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{}, {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, true},
        {{}, {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, false},
        {{}, {{"QT_QPA_PLATFORM", "xcb:nograb"}}, true},
        {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},
        {{"-platform", "offscreen"}, {{"QT_QPA_PLATFORM", "xcb"}}, false},
        {{"-platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {{"--platform", "vnc"}, {}, false},
        {{"-display", ":3"}, {}, false},
        {{"-display", ":3"}, {{"QT_QPA_PLATFORM", "wayland"}}, true},
    };
    for (const TCase& Case : Cases) {
        // A variable absent from the row reads as an empty string, the same as one set to nothing.
        const auto Environment = [&](const char* Name) {
            const auto Found = Case.Environment.find(Name);
            return Found != Case.Environment.end() ? Found->second : std::string();
        };
        const auto Missing = MissingDisplay(Case.Arguments, Environment);
#ifdef _WIN32
        // Windows draws its windows without a display server to name.
        const bool Expected = false;
#else
        const bool Expected = Case.Missing;
#endif
        EXPECT_EQ(Missing.has_value(), Expected) << ::testing::PrintToString(Case.Arguments) << " "
                                                 << ::testing::PrintToString(Case.Environment);
        // The message must name both variables, whichever platform the row chose.
        if (Missing) {
            EXPECT_NE(Missing->find("DISPLAY nor WAYLAND_DISPLAY"), std::string::npos) << *Missing;
        }
    }
}

} // namespace
