// SPDX-License-Identifier: MIT

#include "library/ChatterStore.h"

#include <algorithm>
#include <string_view>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tandemo {

namespace {

// Keeps the start and the end of a stream of text in two fixed buffers. Append fills Head first
// and then writes Tail as a ring, where TailWritten counts the bytes that went past the head. Kept
// and WriteTo read the same state, one as whole lines and the other as raw bytes. Once the ring
// has overflowed, TailWritten % TailBytes is both the next place to write and the oldest byte.
void SplitLines(std::string_view Text, std::vector<std::string>& Lines)
{
    std::size_t Start = 0;
    while (Start < Text.size()) {
        const std::size_t End = std::min(Text.find('\n', Start), Text.size());
        Lines.emplace_back(Text.substr(Start, End - Start));
        Start = End + 1;
    }
}

void WriteAll([[maybe_unused]] int Descriptor, [[maybe_unused]] const char* Data,
              [[maybe_unused]] std::size_t Size)
{
#ifndef _WIN32
    while (Size > 0) {
        // write may take only part of the data, so the loop goes on with the rest; on a failure it
        // gives up silently.
        const ssize_t Written = write(Descriptor, Data, Size);
        if (Written <= 0)
            return;
        Data += Written;
        Size -= std::size_t(Written);
    }
#endif
}

} // namespace

void TChatterStore::Append(const char* Data, std::size_t Size)
{
    if (Size == 0)
        return;
    Newlines += std::uint64_t(std::count(Data, Data + Size, '\n'));
    // Remembers an unfinished last line, which Kept adds to the total: "a\nb" has one newline but
    // two lines.
    OpenLine = Data[Size - 1] != '\n';
    const std::size_t ToHead = std::min(Size, HeadBytes - HeadSize);
    std::copy(Data, Data + ToHead, Head + HeadSize);
    HeadSize += ToHead;
    Data += ToHead;
    Size -= ToHead;
    // Only the last TailBytes of a long write can stay.
    if (Size > TailBytes) {
        // Skipped bytes are counted as written, which keeps the ring's position consistent: with a
        // ring of 8 and 11 bytes, the count goes to 3 and the last 8 bytes start at place 3.
        TailWritten += Size - TailBytes;
        Data += Size - TailBytes;
        Size = TailBytes;
    }
    for (std::size_t I = 0; I < Size; ++I)
        Tail[(TailWritten + I) % TailBytes] = Data[I];
    TailWritten += Size;
}

TKeptLines TChatterStore::Kept() const
{
    TKeptLines Kept;
    Kept.Total = Newlines + (OpenLine ? 1 : 0);
    if (!Overflowed()) {
        std::string Text(Head, HeadSize);
        // Before an overflow the ring has not wrapped, so its text starts at Tail[0].
        Text.append(Tail, std::size_t(TailWritten));
        SplitLines(Text, Kept.Lines);
        return Kept;
    }
    // The head's last line and the ring's first are cut: each is left out.
    const std::string_view HeadText(Head, HeadSize);
    // Without any newline rfind gives npos, and npos + 1 is 0, so nothing of the head is kept.
    SplitLines(HeadText.substr(0, HeadText.rfind('\n') + 1), Kept.Lines);
    const std::size_t Start = std::size_t(TailWritten % TailBytes);
    std::string Ring(Tail + Start, TailBytes - Start);
    Ring.append(Tail, Start);
    const std::size_t FirstWhole = Ring.find('\n');
    if (FirstWhole != std::string::npos)
        SplitLines(std::string_view(Ring).substr(FirstWhole + 1), Kept.Lines);
    Kept.Omitted = Kept.Total > Kept.Lines.size() ? Kept.Total - Kept.Lines.size() : 0;
    return Kept;
}

void TChatterStore::WriteTo(int Descriptor) const
{
    WriteAll(Descriptor, Head, HeadSize);
    if (!Overflowed()) {
        WriteAll(Descriptor, Tail, std::size_t(TailWritten));
        return;
    }
    // Starts with a newline because the head may stop in the middle of a line.
    const char Gap[] = "\n[... lines left out ...]\n";
    WriteAll(Descriptor, Gap, sizeof Gap - 1);
    const std::size_t Start = std::size_t(TailWritten % TailBytes);
    WriteAll(Descriptor, Tail + Start, TailBytes - Start);
    WriteAll(Descriptor, Tail, Start);
}

} // namespace tandemo
