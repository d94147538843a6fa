// SPDX-License-Identifier: MIT

#pragma once

// One channel of a stream callback's buffer argument, in either layout.

#include <cstddef>
#include <cstdint>

#include "realtime/Realtime.h"
#include "Tandemomain/WireCallback.h"

// Every sample of the program's streams is 32 bits.
constexpr std::size_t SampleBytes = 4;

// Where one channel's samples start in a buffer argument, and how many
// samples lie between two frames of that channel. TByte is std::byte for the
// output and const std::byte for the input.
template <typename TByte> struct TChannelCursor {
    TByte* Start;
    std::size_t Step;
};

template <typename TByte>
TChannelCursor<TByte> ChannelOf(TByte* Buffer, bool NonInterleaved, std::int32_t Channels,
                                std::int32_t Channel) TANDEMO_NONBLOCKING
{
    if (NonInterleaved) {
        // The buffer argument is the table of channel pointers.
        const auto Table = reinterpret_cast<TPointerListPA>(Buffer);
        return {static_cast<TByte*>(Table[Channel]), 1};
    }
    return {Buffer + std::size_t(Channel) * SampleBytes, std::size_t(Channels)};
}
