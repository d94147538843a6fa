// SPDX-License-Identifier: MIT

#include "cli/DescriptorOutput.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tandemo {

// Collects a stream's output in a fixed array and passes it to a file descriptor when the array
// fills, on a flush and on destruction. Both overflow and sync go through Send, which keeps the
// first error number and writes nothing after it. OutputFailure later turns that number into
// words. The descriptor is not closed here.
TDescriptorBuffer::TDescriptorBuffer(int Target) : Descriptor(Target)
{
    setp(Buffer, Buffer + sizeof Buffer);
}

TDescriptorBuffer::~TDescriptorBuffer()
{
    sync();
}

bool TDescriptorBuffer::Send(const char* Data, std::size_t Size)
{
    while (Size > 0 && FirstError == 0) {
#ifdef _WIN32
        const auto Written = _write(Descriptor, Data, unsigned(Size));
#else
        const auto Written = write(Descriptor, Data, Size);
#endif
        if (Written < 0 && errno == EINTR)
            continue;
        // A write that takes 0 bytes need not set errno, so it is recorded as EIO.
        if (Written <= 0) {
            FirstError = Written < 0 ? errno : EIO;
            break;
        }
        Data += Written;
        Size -= std::size_t(Written);
    }
    return FirstError == 0;
}

TDescriptorBuffer::int_type TDescriptorBuffer::overflow(int_type Character)
{
    if (sync() != 0)
        return traits_type::eof();
    if (!traits_type::eq_int_type(Character, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(Character);
        pbump(1);
    }
    return traits_type::not_eof(Character);
}

int TDescriptorBuffer::sync()
{
    const bool Sent = Send(pbase(), std::size_t(pptr() - pbase()));
    // Emptied even after a failure, so unsent bytes are dropped, not tried again.
    setp(Buffer, Buffer + sizeof Buffer);
    return Sent ? 0 : -1;
}

std::string OutputFailure(const std::ostream& Out)
{
    const auto* Buffer = dynamic_cast<const TDescriptorBuffer*>(Out.rdbuf());
    if (Buffer != nullptr && Buffer->Error() != 0)
        return std::strerror(Buffer->Error());
    return "write error";
}

} // namespace tandemo
