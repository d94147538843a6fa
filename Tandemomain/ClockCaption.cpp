// SPDX-License-Identifier: MIT

#include "Tandemomain/ClockCaption.h"

#include <cfenv>
#include <cmath>
#include <cstdint>

std::optional<std::string> ClockCaption(double Seconds)
{
    if (std::isnan(Seconds))
        return std::nullopt;
    // nearbyint rounds in the current mode, which is round-half-to-even
    // unless someone changed it; say so rather than rely on it.
    const int Mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double Rounded = std::nearbyint(Seconds);
    std::fesetround(Mode);
    if (Rounded < 0.0 || Rounded > 4294967295.0)
        return std::nullopt;

    const auto Total = static_cast<std::uint32_t>(Rounded);
    const std::uint32_t Hours = Total / 3600;
    const std::uint32_t Minutes = (Total / 60) % 60;
    const std::uint32_t Secs = Total % 60;
    return std::to_string(Hours) + ":" + std::to_string(Minutes) + ":" + std::to_string(Secs);
}
