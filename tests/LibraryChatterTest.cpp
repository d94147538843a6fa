// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include "library/LibraryChatter.h"

using namespace tandemo;

namespace {

// What ALSA and JACK write while PortAudio starts on a machine with no
// sound card and no server, as captured there.
const std::vector<std::string> NoCardNoServer = {
    "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'",
    "ALSA lib conf.c:5180:(_snd_config_evaluate) function snd_func_card_inum returned error: No "
    "such file or directory",
    "ALSA lib confmisc.c:422:(snd_func_concat) error evaluating strings",
    "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM sysdefault",
    "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'",
    "ALSA lib pulse.c:242:(pulse_connect) PulseAudio: Unable to connect: Connection refused",
    "",
    "ALSA lib pcm_oss.c:397:(_snd_pcm_oss_open) Cannot open device /dev/dsp",
    "ALSA lib confmisc.c:160:(snd_config_get_card) Invalid field card",
    "Cannot connect to server socket err = No such file or directory\r",
    "Cannot connect to server request channel",
    "jack server is not running or cannot be started",
    "JackShmReadWritePtr::~JackShmReadWritePtr - Init not done for -1, skipping unlock",
};

TEST(LibraryChatter, AFailureCarriesEachTellingLineOnceLatestLast)
{
    EXPECT_EQ(TellingLines(NoCardNoServer),
              (std::vector<std::string>{
                  "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'",
                  "ALSA lib pulse.c:242:(pulse_connect) PulseAudio: Unable to connect: "
                  "Connection refused",
                  "Cannot connect to server socket err = No such file or directory",
                  "jack server is not running or cannot be started",
              }));
    // With a bound, the lines nearest the failure stay.
    EXPECT_EQ(TellingLines(NoCardNoServer, 1),
              std::vector<std::string>{"jack server is not running or cannot be started"});
    EXPECT_TRUE(TellingLines({"", "JackShmReadWritePtr::~JackShmReadWritePtr - Init"}).empty());
}

TEST(LibraryChatter, NamesTheCausesItsMessagesShow)
{
    const std::vector<std::string> Causes = ChatterCauses(NoCardNoServer);
    ASSERT_EQ(Causes.size(), 3u);
    EXPECT_NE(Causes[0].find("no JACK server is running"), std::string::npos);
    EXPECT_NE(Causes[1].find("ALSA finds no sound card"), std::string::npos);
    EXPECT_NE(Causes[2].find("no PulseAudio or PipeWire server"), std::string::npos);
    EXPECT_TRUE(
        ChatterCauses({"ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM x"}).empty());
}

} // namespace
