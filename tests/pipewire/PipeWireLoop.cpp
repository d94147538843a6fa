// SPDX-License-Identifier: MIT

#include "pipewire/PipeWireLoop.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "support/Process.h"
#include "support/Scratch.h"

namespace {

// Bounds each tool run separately, so the two links and three settings of Make() can take five
// times this in the worst case.
constexpr int ToolBoundMs = 10000;

} // namespace

// Server is kept by reference and must outlive the loop.
TPipeWireLoop::TPipeWireLoop(const TPipeWireServer& Running) : Server(Running) {}

bool TPipeWireLoop::Set(const std::string& Key, int Value)
{
    const std::string Output = Server.Folder() + "/pw-metadata.log";
    if (RunBounded({"pw-metadata", "-n", "settings", "0", Key, std::to_string(Value)}, Output,
                   ToolBoundMs) == 0)
        return true;
    // Set() only writes Reason on a refusal; the public methods clear it first, so Failure() never
    // repeats an earlier call's text.
    Reason =
        "pw-metadata refused " + Key + " = " + std::to_string(Value) + ":\n" + ReadFile(Output);
    return false;
}

bool TPipeWireLoop::Make(int MinQuantum, int MaxQuantum)
{
    Reason.clear();
    const std::string Output = Server.Folder() + "/pw-link.log";
    for (const std::string Channel : {"FL", "FR"})
        if (RunBounded({"pw-link", std::string(TPipeWireServer::SinkName) + ":monitor_" + Channel,
                        std::string(TPipeWireServer::SourceName) + ":input_" + Channel},
                       Output, ToolBoundMs) != 0) {
            // A link already made for FL stays in place when FR fails.
            Reason = "cannot link the sink's monitor to the source, channel " + Channel + ":\n" +
                     ReadFile(Output);
            return false;
        }
    // The largest first: PipeWire keeps min <= max at every step.
    return Set("clock.max-quantum", MaxQuantum) && Set("clock.min-quantum", MinQuantum) &&
           Set("clock.force-quantum", 0);
}

bool TPipeWireLoop::ForceQuantum(int Frames)
{
    Reason.clear();
    return Set("clock.force-quantum", Frames);
}

int TPipeWireLoop::Quantum()
{
    Reason.clear();
    // pw-profiler writes its plots into the folder it runs in, and its log
    // only when it is interrupted.
    const std::string Folder = Server.Folder() + "/profiler";
    const std::string Output = Folder + "/output.log";
    const std::string Log = Folder + "/profiler.log";
    std::error_code Error;
    std::filesystem::create_directories(Folder, Error);
    // A log left by an earlier call would otherwise be counted as this one's cycles.
    std::filesystem::remove(Log, Error);
    // The folder travels as $0, so its path needs no quoting in the script. The exit status is
    // ignored because timeout reports 124 even after a good run; the log decides.
    RunBounded(
        {"sh", "-c", "cd \"$0\" && exec timeout -s INT 1 pw-profiler -o profiler.log", Folder},
        Output, ToolBoundMs);
    // One line a cycle of the driver; its fourth field is the cycle's
    // length in microseconds (the quantum over the rate).
    std::map<long, int> Lengths;
    std::istringstream Lines(ReadFile(Log));
    for (std::string Line; std::getline(Lines, Line);) {
        std::istringstream Fields(Line);
        long Field = 0;
        for (int Index = 0; Index < 4 && Fields >> Field; ++Index) {
        }
        // A line with fewer than four whole numbers leaves Fields failed and is skipped.
        if (Fields)
            ++Lengths[Field];
    }
    long Most = 0;
    int Cycles = 0;
    // Lengths ascend in the map and the comparison is strict, so a tie goes to the shorter cycle.
    for (const auto& [Length, Count] : Lengths)
        if (Count > Cycles) {
            Most = Length;
            Cycles = Count;
        }
    if (Cycles == 0) {
        Reason = "pw-profiler saw no cycle of the graph:\n" + ReadFile(Output);
        return 0;
    }
    // Whole microseconds make rounding necessary: at 44100 Hz, a logged 23219 gives 1023.96, hence
    // 1024 frames, where truncation would give 1023.
    return int(std::lround(double(Most) * TPipeWireServer::SampleRate / 1e6));
}
