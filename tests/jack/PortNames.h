// SPDX-License-Identifier: MIT

#pragma once

// JACK port lists as the tests' own clients read them.

#include <jack/jack.h>

#include <cstdlib>
#include <string>
#include <vector>

// The names in a list JACK handed out (which this frees); empty for none.
inline std::vector<std::string> PortNames(const char** Ports)
{
    std::vector<std::string> List;
    for (const char** Port = Ports; Port != nullptr && *Port != nullptr; ++Port)
        List.emplace_back(*Port);
    jack_free(Ports);
    return List;
}

// The number at the end of a port name such as "PortAudio:out_3".
inline long PortOrdinal(const std::string& Port)
{
    return std::strtol(Port.c_str() + Port.rfind('_') + 1, nullptr, 10);
}
