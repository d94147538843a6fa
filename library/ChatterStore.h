// SPDX-License-Identifier: MIT

#pragma once

// The audio libraries' held messages within a fixed bound: the first bytes
// as they came, and the latest ones in a ring, with the lines between them
// counted, not kept. A library that repeats a line every period for hours
// costs no more than the bound, and neither does reading it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tandemo {

struct TKeptLines {
    // The first lines and the latest ones, in the order they came.
    std::vector<std::string> Lines;
    // Every line written, and those left out between the first and the
    // latest.
    std::uint64_t Total = 0;
    std::uint64_t Omitted = 0;
};

class TChatterStore {
public:
    static constexpr std::size_t HeadBytes = 64 * 1024;
    static constexpr std::size_t TailBytes = 192 * 1024;

    void Append(const char* Data, std::size_t Size);
    [[nodiscard]] TKeptLines Kept() const;
    // Writes what is kept to Descriptor with nothing but write(): safe in a
    // signal handler.
    void WriteTo(int Descriptor) const;

private:
    [[nodiscard]] bool Overflowed() const { return TailWritten > TailBytes; }

    char Head[HeadBytes];
    std::size_t HeadSize = 0;
    // A ring: byte I of what went past the head is at Tail[I % TailBytes].
    char Tail[TailBytes];
    std::uint64_t TailWritten = 0;
    std::uint64_t Newlines = 0;
    // The last byte written was not a new line: one more line to count.
    bool OpenLine = false;
};

} // namespace tandemo
