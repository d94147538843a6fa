// SPDX-License-Identifier: MIT

#pragma once

// A small writer of one JSON document, indented two blanks a level. The
// caller nests objects and arrays properly; the writer puts the commas,
// the quotes and the escapes. A part of the document that another file
// knows how to write (a loop's result in a check's report) is written by a
// function that takes the writer, at the level where it stands.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tandemo {

class TJsonWriter {
public:
    explicit TJsonWriter(std::ostream& Stream) : Out(Stream) {}
    // Ends the document with a new line.
    ~TJsonWriter() { Out << '\n'; }
    TJsonWriter(const TJsonWriter&) = delete;
    TJsonWriter& operator=(const TJsonWriter&) = delete;

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    // The name of the next member of an object: the program's own ASCII,
    // written as given.
    void Key(std::string_view Name);

    // Text that is not valid UTF-8 is read as the ANSI code page, as device
    // names are, so that the document always is.
    void String(std::string_view Text);
    void Integer(std::int64_t Value);
    // null for infinities and NaN, which JSON has no numbers for.
    void Number(double Value);
    void Bool(bool Value);
    void Null();
    template <typename T> void Optional(const std::optional<T>& Value)
    {
        if (!Value)
            Null();
        else if constexpr (std::is_same_v<T, bool>)
            Bool(*Value);
        else if constexpr (std::is_floating_point_v<T>)
            Number(*Value);
        else
            Integer(*Value);
    }

private:
    void Open(char Bracket);
    void Close(char Bracket);
    // Puts what goes before a value: a comma and a new line within an array,
    // nothing after a key.
    void BeforeValue();
    void NewLine();
    // Text in quotes with JSON's escapes; Text is UTF-8.
    void Quoted(std::string_view Text);

    std::ostream& Out;
    // Per open level: how many members or elements it has so far.
    std::vector<int> Counts;
    bool AfterKey = false;
};

} // namespace tandemo
