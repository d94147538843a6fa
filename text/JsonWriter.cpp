// SPDX-License-Identifier: MIT

#include "text/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <string>

#include "text/DeviceName.h"

namespace tandemo {

// Writes JSON straight to the stream as the calls arrive. Counts has one entry per open bracket,
// and its size gives the indent while its last entry decides on the comma. Key sets AfterKey,
// which makes the next value stay on the key's line. Close needs an earlier Open, whose entry it
// removes.
void TJsonWriter::NewLine()
{
    Out << '\n' << std::string(2 * Counts.size(), ' ');
}

void TJsonWriter::BeforeValue()
{
    if (AfterKey) {
        AfterKey = false;
        return;
    }
    if (Counts.empty())
        return;
    // A key counts its member, and the value after it returns above, so the pair counts once.
    if (Counts.back()++ > 0)
        Out << ',';
    NewLine();
}

void TJsonWriter::Open(char Bracket)
{
    // Must precede the push, so that the bracket is counted and indented in the enclosing level.
    BeforeValue();
    Out << Bracket;
    Counts.push_back(0);
}

void TJsonWriter::Close(char Bracket)
{
    const int Members = Counts.back();
    // Removed before NewLine, so the closing bracket lines up with the enclosing level; an empty
    // pair stays on one line.
    Counts.pop_back();
    if (Members > 0)
        NewLine();
    Out << Bracket;
}

void TJsonWriter::Key(std::string_view Name)
{
    BeforeValue();
    Quoted(Name);
    Out << ": ";
    AfterKey = true;
}

void TJsonWriter::String(std::string_view Text)
{
    BeforeValue();
    Quoted(DeviceNameToUtf8(std::string(Text).c_str()));
}

void TJsonWriter::Quoted(std::string_view Text)
{
    Out << '"';
    for (const char Character : Text) {
        const auto Byte = static_cast<unsigned char>(Character);
        if (Character == '"' || Character == '\\') {
            Out << '\\' << Character;
        } else if (Character == '\n') {
            Out << "\\n";
        } else if (Character == '\t') {
            Out << "\\t";
        } else if (Byte < 0x20) {
            static constexpr char Digits[] = "0123456789abcdef";
            Out << "\\u00" << Digits[Byte >> 4] << Digits[Byte & 15];
        } else {
            Out << Character;
        }
    }
    Out << '"';
}

void TJsonWriter::Integer(std::int64_t Value)
{
    BeforeValue();
    // As the numbers: a stream's own locale could group the digits.
    char Digits[24];
    const auto Result = std::to_chars(Digits, Digits + sizeof Digits, Value);
    // to_chars writes no terminating zero, so the length comes from the returned pointer.
    Out.write(Digits, Result.ptr - Digits);
}

void TJsonWriter::Number(double Value)
{
    if (!std::isfinite(Value)) {
        // Null calls BeforeValue itself; calling it here too would count the element twice.
        Null();
        return;
    }
    BeforeValue();
    // The shortest text that reads back as the same number.
    char Text[32];
    const auto Result = std::to_chars(Text, Text + sizeof Text, Value);
    Out.write(Text, Result.ptr - Text);
}

void TJsonWriter::Bool(bool Value)
{
    BeforeValue();
    Out << (Value ? "true" : "false");
}

void TJsonWriter::Null()
{
    BeforeValue();
    Out << "null";
}

} // namespace tandemo
