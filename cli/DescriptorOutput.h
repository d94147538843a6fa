// SPDX-License-Identifier: MIT

#pragma once

// A report's way out to a file descriptor that remembers why a write
// failed: a full disk, a closed pipe. The standard streams only say that
// one did.

#include <ostream>
#include <streambuf>
#include <string>

namespace tandemo {

class TDescriptorBuffer : public std::streambuf {
public:
    explicit TDescriptorBuffer(int Target);
    ~TDescriptorBuffer() override;
    TDescriptorBuffer(const TDescriptorBuffer&) = delete;
    TDescriptorBuffer& operator=(const TDescriptorBuffer&) = delete;

    // The error number of the first write that failed, 0 while none did.
    // Every write after it fails too.
    [[nodiscard]] int Error() const { return FirstError; }

protected:
    int_type overflow(int_type Character) override;
    int sync() override;

private:
    [[nodiscard]] bool Send(const char* Data, std::size_t Size);

    int Descriptor;
    int FirstError = 0;
    char Buffer[8192];
};

// Why writing to Out failed: the system's words for the error when Out
// writes through a TDescriptorBuffer, else a general phrase.
[[nodiscard]] std::string OutputFailure(const std::ostream& Out);

} // namespace tandemo
