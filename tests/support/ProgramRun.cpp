// SPDX-License-Identifier: MIT

#include "support/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <optional>

#include "support/Process.h"
#include "support/Scratch.h"

// Runs a command within a time limit and gathers its status, outputs and duration. RunProgram lets
// the child write to scratch files and reads them at the end; RunPiped drains two pipes as it
// goes, so its callback sees the output grow. Both watch the child with HasEnded and finish
// through StopGroup, which also kills what is left of its group. OutLines keeps empty lines in the
// middle: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> TProgramRun::OutLines() const
{
    std::vector<std::string> Lines;
    std::size_t Start = 0;
    while (Start < Out.size()) {
        const std::size_t End = Out.find('\n', Start);
        if (End == std::string::npos) {
            Lines.push_back(Out.substr(Start));
            break;
        }
        Lines.push_back(Out.substr(Start, End - Start));
        Start = End + 1;
    }
    return Lines;
}

TProgramRun RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                       int TimeoutMs, const std::vector<std::string>& Unset,
                       const std::vector<std::pair<std::string, std::string>>& Set,
                       const std::function<void()>& WhileRunning)
{
    TScratchDir Scratch("tandemo-run");
    const std::string OutFile = Scratch.Path() + "/out";
    const std::string ErrFile = Scratch.Path() + "/err";
    const int Out = open(OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int Err = open(ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    // The child takes the environment as it is at the fork; it goes back
    // afterwards.
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
    // An absent variable is saved as nullopt, which keeps it apart from one that is set but empty.
    const auto Save = [&](const std::string& Name) {
        const char* Value = std::getenv(Name.c_str());
        Saved.emplace_back(Name,
                           Value != nullptr ? std::optional<std::string>(Value) : std::nullopt);
    };
    for (const std::string& Name : Unset) {
        Save(Name);
        unsetenv(Name.c_str());
    }
    for (const auto& [Name, Value] : Set) {
        Save(Name);
        setenv(Name.c_str(), Value.c_str(), 1);
    }

    std::vector<std::string> Words{Program};
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    TProgramRun Run;
    const double Start = MonotonicSeconds();
    pid_t Child = SpawnInOwnGroup(Words, "", {{Out, 1}, {Err, 2}});
    // Backwards, because a name in both Unset and Set is saved twice. With X=1 the records are "1"
    // and then absent; undoing the later one first leaves X=1 at the end.
    for (auto Item = Saved.rbegin(); Item != Saved.rend(); ++Item) {
        if (Item->second)
            setenv(Item->first.c_str(), Item->second->c_str(), 1);
        else
            unsetenv(Item->first.c_str());
    }
    close(Out);
    close(Err);
    while (Child > 0 && !HasEnded(Child) && MonotonicSeconds() - Start < TimeoutMs / 1000.0) {
        if (WhileRunning)
            WhileRunning();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Taken before StopGroup, which reaps the child and resets its id. A child stopped at the
    // limit could otherwise report its signal, such as 143 for SIGTERM, instead of -1.
    const bool Ended = Child > 0 && HasEnded(Child);
    Run.Status = StopGroup(Child, 0);
    if (!Ended)
        Run.Status = -1;
    Run.Seconds = MonotonicSeconds() - Start;
    // Read once the group has been stopped, and before Scratch goes out of scope and removes the
    // folder.
    Run.Out = ReadFile(OutFile);
    Run.Err = ReadFile(ErrFile);
    return Run;
}

TProgramRun RunPiped(const std::vector<std::string>& Command, double BoundSeconds,
                     const std::function<void(pid_t, double, const std::string&)>& Meanwhile)
{
    TProgramRun Run;
    int Out[2];
    int Err[2];
    if (pipe2(Out, O_CLOEXEC) != 0)
        return Run;
    if (pipe2(Err, O_CLOEXEC) != 0) {
        close(Out[0]);
        close(Out[1]);
        return Run;
    }
    const double Start = MonotonicSeconds();
    pid_t Child = SpawnInOwnGroup(Command, "", {{Out[1], 1}, {Err[1], 2}});
    // The parent must drop its write ends, or the pipes would never report their end and Open
    // would never reach 0.
    close(Out[1]);
    close(Err[1]);
    pollfd Ends[2] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
    std::string* Into[2] = {&Run.Out, &Run.Err};
    int Open = 2;
    // Goes on after the child's end until both pipes are drained, so its last output is not lost.
    // A descendant that holds a pipe open can stretch this to the time limit, but the ended
    // child's status is still kept.
    while (Child > 0 && (Open > 0 || !HasEnded(Child)) &&
           MonotonicSeconds() - Start < BoundSeconds) {
        if (Meanwhile)
            Meanwhile(Child, MonotonicSeconds() - Start, Run.Out);
        // The 5 ms limit also paces the calls of Meanwhile while no output comes.
        if (poll(Ends, 2, 5) <= 0)
            continue;
        for (int Which = 0; Which < 2; ++Which) {
            // A pipe whose writers are gone may report only POLLHUP; the read then returns 0 and
            // closes this end.
            if (Ends[Which].fd < 0 || (Ends[Which].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char Chunk[4096];
            const ssize_t Read = read(Ends[Which].fd, Chunk, sizeof Chunk);
            if (Read > 0) {
                Into[Which]->append(Chunk, std::size_t(Read));
            } else {
                close(Ends[Which].fd);
                // poll skips negative descriptors, so the other pipe can go on alone.
                Ends[Which].fd = -1;
                --Open;
            }
        }
    }
    const bool Ended = Child > 0 && HasEnded(Child);
    Run.Status = StopGroup(Child, 0);
    if (!Ended)
        Run.Status = -1;
    Run.Seconds = MonotonicSeconds() - Start;
    // Ends still open here are those the time limit cut short.
    for (const pollfd& End : Ends)
        if (End.fd >= 0)
            close(End.fd);
    return Run;
}
