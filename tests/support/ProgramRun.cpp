// SPDX-License-Identifier: MIT

#include "support/ProgramRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <optional>

#include "support/Process.h"
#include "support/Scratch.h"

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
    const bool Ended = Child > 0 && HasEnded(Child);
    Run.Status = StopGroup(Child, 0);
    if (!Ended)
        Run.Status = -1;
    Run.Seconds = MonotonicSeconds() - Start;
    Run.Out = ReadFile(OutFile);
    Run.Err = ReadFile(ErrFile);
    return Run;
}
