// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include "library/AudioSystem.h"
#include "cli/DeviceChoice.h"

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

} // namespace
