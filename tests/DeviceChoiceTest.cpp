// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include "library/AudioSystem.h"
#include "cli/DeviceChoice.h"
#include "text/CaseFold.h"

using namespace tandemo;

namespace {

// Two host APIs: ALSA (the default) with a card and a USB interface, JACK
// with its one device; JACK's device has the same name as no other.
TAudioSystem TwoHostApis()
{
    TAudioSystem System;
    System.DefaultHostApi = 0;
    System.HostApis = {{0, "ALSA", 3, 1, 1}, {1, "JACK Audio Connection Kit", 1, 3, 3}};
    System.Devices = {{0, 0, "HDA Intel PCH: ALC3246 Analog (hw:0,0)", 2, 2, 44100, 0.01, 0.01},
                      {1, 0, "default", 64, 64, 44100, 0.01, 0.01},
                      {2, 0, "USB Audio CODEC: - (hw:1,0)", 0, 2, 48000, 0.01, 0.01},
                      {3, 1, "system", 2, 2, 44100, 0.001, 0.001}};
    return System;
}

TEST(DeviceChoice, PicksByIndexExactNameOrAUniquePartInAnyCase)
{
    struct TCase {
        TDeviceRequest Request;
        int HostApi, Input, Output;
    } const Cases[] = {
        {{}, 0, 1, 1},                                      // the default host API's defaults
        {{"JACK", {}, {}}, 1, 3, 3},                        // a part of the host API's name
        {{"1", {}, {}}, 1, 3, 3},                           // its index
        {{{}, "system", {}}, 1, 3, 3},                      // a device gives its host API
        {{{}, "0", "usb audio"}, 0, 0, 2},                  // index; part of the name
        {{"alsa", "HDA", "DEFAULT"}, 0, 0, 1},              // any case
        {{"ALSA", "default", "hw:0,0"}, 0, 1, 0},           // exact before part
        {{{}, {}, "USB Audio CODEC: - (hw:1,0)"}, 0, 1, 2}, // the exact name
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Request.HostApi.value_or("-") + " " + Case.Request.Input.value_or("-") +
                     " " + Case.Request.Output.value_or("-"));
        const auto Choice = ChooseDevices(TwoHostApis(), Case.Request);
        ASSERT_TRUE(std::holds_alternative<TDeviceChoice>(Choice)) << std::get<std::string>(Choice);
        EXPECT_EQ(std::get<TDeviceChoice>(Choice).HostApi, Case.HostApi);
        EXPECT_EQ(std::get<TDeviceChoice>(Choice).Input, Case.Input);
        EXPECT_EQ(std::get<TDeviceChoice>(Choice).Output, Case.Output);
    }
}

TEST(DeviceChoice, SaysWhatDoesNotFitAndListsTheChoices)
{
    TAudioSystem NoDefault = TwoHostApis();
    NoDefault.HostApis[0].DefaultInput = -1;
    struct TCase {
        TAudioSystem System;
        TDeviceRequest Request;
        std::vector<std::string> Says;
    } const Cases[] = {
        {TwoHostApis(), {"OSS", {}, {}}, {"no host API 'OSS'", "\n  0 = ALSA", "\n  1 = JACK"}},
        {TwoHostApis(), {"7", {}, {}}, {"no host API '7'"}},
        {TwoHostApis(), {"a", {}, {}}, {"more than one host API"}},
        {TwoHostApis(), {{}, "2", {}}, {"no input device 2", "\n  0 = HDA", "\n  3 = system"}},
        {TwoHostApis(), {"ALSA", "system", {}}, {"of host API 0 = ALSA", "\n  1 = default"}},
        {TwoHostApis(),
         {{}, {}, "hw:"},
         {"more than one output device", "\n  0 = HDA", "\n  2 = USB"}},
        {NoDefault, {}, {"no default input device", "\n  0 = HDA", "\n  1 = default"}},
        // Two devices of two host APIs make no stream: named, not tried.
        {TwoHostApis(),
         {{}, "system", "USB"},
         {"input device 3 = system is of host API 1 = JACK Audio Connection Kit",
          "output device 2 = USB Audio CODEC: - (hw:1,0) of host API 0 = ALSA", "--host-api"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Says.front());
        const auto Choice = ChooseDevices(Case.System, Case.Request);
        ASSERT_TRUE(std::holds_alternative<std::string>(Choice));
        for (const std::string& Part : Case.Says)
            EXPECT_NE(std::get<std::string>(Choice).find(Part), std::string::npos)
                << std::get<std::string>(Choice);
    }
}

// Names in any case beyond ASCII: each letter block folds its capitals,
// and a name in the ANSI code page is found as its UTF-8 reads.
TEST(DeviceChoice, MatchesNamesInAnyCaseBeyondAscii)
{
    TAudioSystem System;
    System.HostApis = {{0, "MME", 5, 0, 0}};
    System.Devices = {{0, 0, "Caf\xc3\xa9 Noir", 2, 2, 44100, 0.01, 0.01},
                      {1, 0, "\xd0\x97\xd0\xb2\xd1\x83\xd0\xba (USB)", 2, 2, 44100, 0.01, 0.01},
                      {2, 0, "\xce\xae\xcf\x87\xce\xbf\xcf\x82 2", 2, 2, 44100, 0.01, 0.01},
                      {3, 0,
                       "\xc5\x82\xc3\xb3"
                       "d\xc5\xba mic",
                       2, 2, 44100, 0.01, 0.01},
                      {4, 0,
                       "Haut-parleurs \xc9"
                       "cho",
                       2, 2, 44100, 0.01, 0.01}};
    const struct {
        const char* Typed;
        int Device;
    } Cases[] = {
        {"CAF\xc3\x89", 0},                      // CAFÉ: Latin-1 Supplement
        {"\xd0\x97\xd0\x92\xd0\xa3\xd0\x9a", 1}, // ЗВУК: Cyrillic
        {"\xce\x89\xce\xa7\xce\x9f\xce\xa3", 2}, // ΉΧΟΣ: Greek, final sigma
        {"\xc5\x81\xc3\x93"
         "D\xc5\xb9",
         3}, // ŁÓDŹ: Latin Extended-A
        {"\xc3\x89"
         "CHO",
         4}, // ÉCHO in a Windows-1252 name
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        const auto Choice = ChooseDevices(System, {{}, Case.Typed, {}});
        ASSERT_TRUE(std::holds_alternative<TDeviceChoice>(Choice)) << std::get<std::string>(Choice);
        EXPECT_EQ(std::get<TDeviceChoice>(Choice).Input, Case.Device);
    }
    // What is not a capital stays: digits, signs, ß, CJK, and bytes that
    // are not UTF-8.
    EXPECT_EQ(CaseFolded("A1-\xc3\x9f\xe9\x9f\xb3\xff"), "a1-\xc3\x9f\xe9\x9f\xb3\xff");
}

} // namespace
