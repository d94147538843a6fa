// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "text/JsonWriter.h"

using namespace tandemo;

namespace {

// Checks the exact text TJsonWriter puts into a stream: layout, escapes, numbers and parts written
// by a helper function. Each case writes to a fresh string stream and compares the whole text,
// closing new line included, once the writer has been destroyed.
TEST(JsonWriter, NestsWithCommasAndIndents)
{
    std::ostringstream Out;
    {
        TJsonWriter Json(Out);
        Json.BeginObject();
        Json.Key("a");
        Json.Integer(-3);
        Json.Key("list");
        Json.BeginArray();
        Json.Bool(true);
        Json.Null();
        // An empty object or array closes on its own line as {} or [], with no break or indent
        // inside.
        Json.BeginObject();
        Json.EndObject();
        Json.EndArray();
        Json.Key("empty");
        Json.BeginArray();
        Json.EndArray();
        Json.EndObject();
    }
    EXPECT_EQ(Out.str(), "{\n  \"a\": -3,\n  \"list\": [\n    true,\n    null,\n    {}\n  ],\n"
                         "  \"empty\": []\n}\n");
}

TEST(JsonWriter, EscapesTextAndKeepsNumbersExact)
{
    // The literals are split before "e" because a hex escape takes every hex digit that follows:
    // "\xdfe" would be read as one escape.
    const struct {
        const char* Text;
        const char* Written;
    } Strings[] = {
        {"plain", "\"plain\""},
        {"a \"b\" \\ c", "\"a \\\"b\\\" \\\\ c\""},
        {"tab\tline\n\x01", "\"tab\\tline\\n\\u0001\""},
        {"Stra\xc3\x9f"
         "e",
         "\"Stra\xc3\x9f"
         "e\""}, // UTF-8 stays
        {"Stra\xdf"
         "e",
         "\"Stra\xc3\x9f"
         "e\""}, // Windows-1252 becomes UTF-8
    };
    for (const auto& Case : Strings) {
        std::ostringstream Out;
        // The temporary writer is gone at the end of this statement, before the text is compared.
        TJsonWriter(Out).String(Case.Text);
        EXPECT_EQ(Out.str(), std::string(Case.Written) + "\n") << Case.Text;
    }
    // JSON has no form for NaN or infinity, so both are expected as null. A whole double such as
    // 44100.0 loses its fraction.
    const struct {
        double Value;
        const char* Written;
    } Numbers[] = {
        {44100.0, "44100"}, {0.1, "0.1"}, {-2.5e-7, "-2.5e-07"}, {NAN, "null"}, {INFINITY, "null"}};
    for (const auto& Case : Numbers) {
        std::ostringstream Out;
        TJsonWriter(Out).Number(Case.Value);
        EXPECT_EQ(Out.str(), std::string(Case.Written) + "\n") << Case.Value;
    }
}

// A part another function writes with the same writer lands at the level
// where it stands, indented and separated as the rest; keys go out as the
// program gives them, only strings are read as device names are.
TEST(JsonWriter, NestsAPartWrittenByAFunctionAndKeepsKeysAsGiven)
{
    // Part passes no depth, so the indent must come from the writer's state: "from" gets four
    // spaces under "loopback" and six inside the "channels" array.
    const auto Part = [](TJsonWriter& Json) {
        Json.BeginObject();
        Json.Key("from");
        Json.Integer(1);
        Json.EndObject();
    };
    std::ostringstream Out;
    {
        TJsonWriter Json(Out);
        Json.BeginObject();
        Json.Key("loopback");
        Part(Json);
        Json.Key("channels");
        Json.BeginArray();
        Part(Json);
        Part(Json);
        Json.EndArray();
        // The same byte goes out both ways: as a key it stays \xdf, as a string it becomes
        // \xc3\x9f.
        Json.Key("k\xdf");
        Json.String("\xdf");
        Json.EndObject();
    }
    EXPECT_EQ(Out.str(), "{\n  \"loopback\": {\n    \"from\": 1\n  },\n  \"channels\": [\n    {\n"
                         "      \"from\": 1\n    },\n    {\n      \"from\": 1\n    }\n  ],\n"
                         "  \"k\xdf\": \"\xc3\x9f\"\n}\n");
}

} // namespace
