// SPDX-License-Identifier: MIT

// The command line's usage and help, which the manual page is made from:
// every option, its default and its bounds, as the parser holds them.

#include "cli/CommandLine.h"

#include "run/SetUpProbe.h"
#include "run/Verdict.h"
#include "text/Number.h"

namespace tandemo {

// Builds the two texts in which the command line describes itself and returns them as strings;
// nothing is printed and no state is kept. UsageText is one fixed text with a line for each way to
// start the program. HelpText calls it for its own opening lines, so a change there shows in both,
// and goes on with commands, options, exit codes and examples. Limits such as the highest channel
// count are read from constants when HelpText runs, but defaults such as 44100 Hz or 64 frames are
// typed into the text and must be edited here when they change.
std::string UsageText()
{
    // The compiler joins these literals into one, so each line needs its own newline; without it
    // two forms would run together. The last newline matters to HelpText too, whose description
    // follows directly. 'Usage: ' and '  or:  ' are both seven characters wide, which puts the
    // program name in the same column on each line. CHECK-OPTION stands for the entries under
    // 'Check options' in HelpText, so a new option of that kind needs no change here, while a new
    // command needs a line here and an entry under 'Commands'.
    return "Usage: tandemo [QT-OPTION]...\n"
           "  or:  tandemo --list [--formats] [--json] [--verbose]\n"
           "  or:  tandemo --check [CHECK-OPTION]... [--json] [--verbose]\n"
           "  or:  tandemo --sweep [CHECK-OPTION]... [--json] [--verbose]\n"
           "  or:  tandemo --help | --version\n";
}

// Several typed figures depend on code elsewhere and have to move with it. The exit codes 0, 1 and
// 2 match ExitPassed, ExitFailed and ExitUsage, and the signal codes are 128 plus the signal's
// number: 128 + 1 = 129 for SIGHUP, 128 + 2 = 130 for SIGINT, 128 + 15 = 143 for SIGTERM. The
// default sweep, each power of two from 16 to 4096, makes nine steps at one rate and one layout.
// The --seconds entry reads correctly only while LeastJudgedSeconds covers StartupSeconds plus
// JudgedSeconds.
std::string HelpText()
{
    // Each value is spliced in between literals with a plus on both sides. The two probe bounds
    // are divided by 1000 and labelled as seconds, so their counts have to be milliseconds; with
    // an integer count, 2500 would show as 2. Whole counts go through std::to_string, which would
    // print a floating 0.5 as 0.500000, while rates and times go through Short. Option
    // descriptions start after 19 characters and wrapped lines repeat that indent, also after a
    // spliced value. An option too long for the column, such as --channels, puts its description
    // on the next line.
    return UsageText() +
           "Tells whether full-duplex audio works through PortAudio. Without options it\n"
           "opens its window (Qt's own options, such as -platform or -style, go to Qt);\n"
           "with --list or --check it answers on standard output without a display.\n"
           "\n"
           "Commands:\n"
           "  --list           list every host API and device: index, name, channels,\n"
           "                   default sample rate and low latencies\n"
           "  --formats        with --list: under each device, which standard rates\n"
           "                   (8000 to 192000 Hz), channel counts and sample formats\n"
           "                   each side takes on its own, within " +
           std::to_string(DeviceProbeBound.count() / 1000) + " s a device and " +
           std::to_string(ListProbeBound.count() / 1000) +
           " s\n                   in all\n"
           "  --check          run the four stream configurations of the window's Test\n"
           "                   (2 in, 2 out, 64 frames, 44100 Hz, 32-bit float, every\n"
           "                   interleaved/non-interleaved layout), or the set-up the\n"
           "                   options below choose, each for S seconds, copying input\n"
           "                   to output, and report each: set-up, result, latencies,\n"
           "                   callbacks, status flags, stream clock\n"
           "  --sweep          run one stream at each buffer size of --frames (default\n"
           "                   every power of two from 16 to 4096) and each rate of\n"
           "                   --rate (default 44100), each for S seconds, on layout ii\n"
           "                   unless --layout names others, and find the lowest buffer\n"
           "                   that ran clean; a row per step as it ends: callbacks,\n"
           "                   glitches, callback interval, CPU load, the latency the\n"
           "                   library reports and, with --loopback, the one measured;\n"
           "                   with --plot FILE, latency and glitches against the\n"
           "                   buffer size as SVG\n"
           "\n"
           "Check options:\n"
           "  --host-api API   a host API index or name (default: PortAudio's default)\n"
           "  --input DEVICE   the input device: an index or a name, the exact name or\n"
           "                   else a part of one name only, in any case (default: the\n"
           "                   host API's default input device)\n"
           "  --output DEVICE  the output device, chosen the same way\n"
           "  --rate HZ        the sample rate in whole Hz (default 44100, from " +
           Short(LeastSampleRate) + " to " + Short(MostSampleRate) +
           "),\n"
           "                   or 'device' for the input device's default rate; with\n"
           "                   --sweep several, comma-separated\n"
           "  --frames N       frames per buffer (default 64, at most " +
           std::to_string(MostFramesPerBuffer) +
           "); with --sweep\n"
           "                   several, comma-separated\n"
           "  --channels IN[,OUT]\n"
           "                   input and output channels (default 2,2; OUT is IN when\n"
           "                   left out, each at most " +
           std::to_string(MostChannels) +
           "); an output beyond the inputs\n"
           "                   carries a copy of the last input\n"
           "  --format F       the sample format of both sides: float32 (default),\n"
           "                   int32, int24 or int16\n"
           "  --latency L      the latency each side suggests: low (default) or high,\n"
           "                   each device's default, or SECONDS for both (at most " +
           Short(MostLatencySeconds) +
           ")\n"
           "  --layout L[,L]   the layouts that run, by configuration number 0 to 3 or\n"
           "                   as ii, in, ni, nn (input then output, i interleaved, n\n"
           "                   non-interleaved); default all four\n"
           "  --seconds S      how long each configuration runs (default 2, at least " +
           Short(LeastJudgedSeconds) + ",\n                   at most " + Short(MaxSeconds) +
           "): the first " + Short(StartupSeconds) +
           " s of a stream are its\n"
           "                   start-up, which is not judged, and the " +
           Short(JudgedSeconds) +
           " s after it\n"
           "                   are the least that judges its status flags, the audio\n"
           "                   it carried and a loop\n"
           "  --loopback       for a path where the output comes back to the input: play\n"
           "                   noise at -20 dBFS, different on each channel, instead of\n"
           "                   the copy, and measure the delay, level, lost and inserted\n"
           "                   frames and swapped or missing channels\n"
           "  --exact          with --loopback: play FULL-SCALE sample patterns and\n"
           "                   require them back bit for bit; for digital and virtual\n"
           "                   loops only, never for speakers or headphones\n"
           "  --plot FILE      with --loopback: draw each configuration's delay and level\n"
           "                   over time, with its dropouts, insertions and drift, into\n"
           "                   FILE as SVG (- for standard output, the text report then\n"
           "                   on standard error)\n"
           "\n"
           "Other options:\n"
           "  --quiet          no progress line: on a terminal, standard error shows one\n"
           "                   line, redrawn in place, with the step or configuration\n"
           "                   that runs, with --loopback the delay found and frames\n"
           "                   lost so far, the time left, and the callbacks and\n"
           "                   glitches so far (never on a pipe or a file)\n"
           "  --json           one JSON document instead of text\n"
           "  --verbose        show the audio libraries' own messages on standard error;\n"
           "                   without it they are kept back, and shown only with a\n"
           "                   failure they explain\n"
           "  -h, --help       show this help and end\n"
           "  -V, --version    show the versions of Tandemo and PortAudio and end\n"
           "\n"
           "Exit status:\n"
           "  0  every configuration worked (and with --loopback the signal came back as\n"
           "     required)\n"
           "  1  a configuration failed, the audio library could not start, or the\n"
           "     report or the plot could not be written; the last line says why\n"
           "  2  bad arguments, an unknown or ambiguous host API or device, an input\n"
           "     and an output of two host APIs, a plot file that cannot be opened, or\n"
           "     no display for the window\n"
           "  129, 130, 143  SIGHUP, SIGINT or SIGTERM ended the check; what ran is\n"
           "     reported, the interrupted configuration marked\n"
           "  A sweep ends with 0 when at least one step ran clean, 1 when none did.\n"
           "\n"
           "Examples:\n"
           "  $ tandemo --list\n"
           "  $ tandemo --check --host-api JACK --seconds 1\n"
           "  $ tandemo --check --host-api ALSA --input pipewire --output pipewire\n"
           "  $ tandemo --check --rate 48000 --frames 128 --channels 1,2 --format int16\n"
           "  $ tandemo --check --loopback --json\n"
           "  $ tandemo --sweep --host-api JACK --rate 48000 --frames 64,128,256 --loopback\n";
}

} // namespace tandemo
