// SPDX-License-Identifier: MIT

#include "Tandemomain/SharedState.h"

#include <bit>

TStreamClock StreamClock;

void TStreamClock::Publish(double Seconds) TANDEMO_NONBLOCKING
{
    // Relaxed order is enough: no other data is handed over with this word.
    Bits.store(std::bit_cast<std::uint64_t>(Seconds), std::memory_order_relaxed);
}

std::optional<double> TStreamClock::Read() const
{
    const std::uint64_t Value = Bits.load(std::memory_order_relaxed);
    // Compared as bits, since a NaN never equals itself.
    if (Value == NoTimeYet)
        return std::nullopt;
    return std::bit_cast<double>(Value);
}
