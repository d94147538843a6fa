// SPDX-License-Identifier: MIT

#include "app/DisplayCheck.h"

#include <algorithm>
#include <string_view>

namespace tandemo {

#if !defined(_WIN32) && !defined(__APPLE__)
namespace {

// The words of a Qt platform list ("wayland;xcb"), each without its
// options ("xcb:option").
std::vector<std::string> Platforms(const std::string& List)
{
    std::vector<std::string> Names;
    std::size_t Start = 0;
    // A list of n characters ends with Start at n + 1. For "wayland;xcb" (11 characters) End is 7,
    // then 11, and Start goes 0, 8, 12. Start equal to the size is still a valid substr position
    // and gives an empty name.
    while (Start <= List.size()) {
        const std::size_t End = std::min(List.find(';', Start), List.size());
        std::string Name = List.substr(Start, End - Start);
        // Without a colon find gives npos, and min keeps the whole name.
        Name.resize(std::min(Name.find(':'), Name.size()));
        if (!Name.empty())
            Names.push_back(Name);
        Start = End + 1;
    }
    return Names;
}

} // namespace
#endif

std::optional<std::string> MissingDisplay(const std::vector<std::string>& Arguments,
                                          const TEnvironment& Environment)
{
#if defined(_WIN32) || defined(__APPLE__)
    (void)Arguments;
    (void)Environment;
    return std::nullopt;
#else
    std::string Platform = Environment("QT_QPA_PLATFORM");
    bool DisplayArgument = false;
    // I + 1 stays below the size, so an option always has a word after it, and an empty list does
    // not wrap around. The last -platform wins over earlier ones and over the environment.
    for (std::size_t I = 0; I + 1 < Arguments.size(); ++I) {
        const std::string_view Word = Arguments[I];
        if (Word == "-platform" || Word == "--platform")
            Platform = Arguments[I + 1];
        DisplayArgument = DisplayArgument || Word == "-display" || Word == "--display";
    }
    std::vector<std::string> Names = Platforms(Platform);
    // Also reached when the list holds only separators, such as ";".
    if (Names.empty())
        Names = {"wayland", "xcb"}; // Qt's own choice on a Linux desktop
    // One platform that can try is enough; the message is returned only after every name has
    // failed.
    for (const std::string& Name : Names) {
        const bool X11 = Name == "xcb";
        // A prefix match, so "wayland-egl" counts too.
        const bool Wayland = Name.rfind("wayland", 0) == 0;
        if (!X11 && !Wayland)
            return std::nullopt; // offscreen, vnc, eglfs …: no display to name
        if (X11 && (DisplayArgument || !Environment("DISPLAY").empty()))
            return std::nullopt;
        if (Wayland && !Environment("WAYLAND_DISPLAY").empty())
            return std::nullopt;
    }
    return "no display for the window: neither DISPLAY nor WAYLAND_DISPLAY is set; "
           "without a display use tandemo --list, tandemo --check or tandemo --help";
#endif
}

} // namespace tandemo
