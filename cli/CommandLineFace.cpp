// SPDX-License-Identifier: MIT

#include "cli/CommandLineFace.h"

#include <portaudio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

#include "cli/CheckReport.h"
#include "cli/CommandLine.h"
#include "cli/DescriptorOutput.h"
#include "cli/DeviceChoice.h"
#include "library/Interruption.h"
#include "cli/ListReport.h"
#include "cli/ProgressLine.h"
#include "cli/SweepReport.h"
#include "library/AudioSystem.h"
#include "library/LibraryChatter.h"
#include "loopback/LoopPlot.h"
#include "run/CheckRun.h"
#include "run/SetUpProbe.h"
#include "run/StreamRun.h"
#include "run/SweepRun.h"
#include "Tandemomain/TestPlan.h"
#include "text/JsonWriter.h"
#include "text/Number.h"
#include "text/Version.h"

namespace tandemo {

namespace {

const char* ErrorText(PaError Code)
{
    const char* Text = Pa_GetErrorText(Code);
    return Text != nullptr ? Text : "";
}

// A command that ends without its report: one line on Err, and with --json
// the error document on Out, so that a script reading it always gets one.
TFaceResult Refuse(bool Json, int ExitCode, std::string_view Code, const std::string& Text,
                   std::ostream& Out, std::ostream& Err)
{
    Err << "tandemo: " << Text << '\n';
    if (Json)
        WriteErrorJson(Code, Text, Out);
    TFaceResult Result;
    Result.ExitCode = ExitCode;
    return Result;
}

// The plot's file, opened before any audio runs, so that a path that cannot
// be written is refused before the check takes its time. "-" is standard
// output.
struct TPlotFile {
    std::FILE* File = nullptr;
    bool ToOut = false;
};

// The file, or why it cannot be written.
std::variant<TPlotFile, std::string> OpenPlot(const std::string& Path)
{
    if (Path == "-")
        return TPlotFile{nullptr, true};
    std::FILE* File = std::fopen(Path.c_str(), "w");
    if (File == nullptr)
        return "cannot write the plot to " + Path + ": " + std::strerror(errno);
    return TPlotFile{File, false};
}

// Writes a drawing made by Draw to the plot's file or standard output; the
// error text when it could not be written, else nothing.
std::string WritePlot(const std::function<void(std::ostream&)>& Draw, const std::string& Path,
                      TPlotFile& Plot, std::ostream& Out)
{
    if (Plot.ToOut) {
        Draw(Out);
        return {};
    }
    std::ostringstream Svg;
    Draw(Svg);
    const std::string Text = Svg.str();
    errno = 0;
    bool Written = std::fwrite(Text.data(), 1, Text.size(), Plot.File) == Text.size();
    Written = std::fflush(Plot.File) == 0 && Written;
    const int Error = errno;
    Written = std::fclose(Plot.File) == 0 && Written;
    Plot.File = nullptr;
    if (Written)
        return {};
    return "cannot write the plot to " + Path + ": " + std::strerror(Error != 0 ? Error : errno);
}

// Draws the loop of every configuration that has one.
void DrawLoops(const TCheckReport& Report, std::ostream& Out)
{
    std::vector<TLoopPlotPanel> Panels;
    for (const TConfigurationReport& Configuration : Report.Configurations)
        if (Configuration.Outcome.Loop)
            Panels.push_back({"configuration " + std::to_string(Configuration.Number),
                              *Configuration.Outcome.Loop});
    WriteLoopPlotSvg(Panels, Out);
}

// The progress line on standard error when that is a terminal and the
// command did not ask for quiet.
std::unique_ptr<TProgressLine> ProgressLineFor(const TCommand& Command, std::ostream& Err)
{
    const std::optional<int> Columns = Command.Quiet ? std::nullopt : ProgressTerminalColumns();
    return std::make_unique<TProgressLine>(Err, Columns.has_value(), Columns.value_or(80));
}

// What a check and a sweep share before they run: the devices, and the
// plot's file opened; or the refusal.
struct TRunSetUp {
    TCheckOptions Options;
    TPlotFile Plot;
};

std::variant<TRunSetUp, TFaceResult> SetUpRun(const TCommand& Command, const TAudioSystem& System,
                                              std::ostream& Out, std::ostream& Err)
{
    TDeviceRequest Request{Command.HostApi, Command.Input, Command.Output};
    const auto Choice = ChooseDevices(System, Request);
    if (const auto* Problem = std::get_if<std::string>(&Choice)) {
        TFaceResult Result = Refuse(Command.Json, ExitUsage, "device", *Problem, Out, Err);
        // An ambiguous name found devices; the libraries' messages tell why
        // none were found, not which one was meant.
        Result.NoDevice = Problem->find("names more than one") == std::string::npos;
        return Result;
    }
    TRunSetUp SetUp;
    if (Command.Plot) {
        if (*Command.Plot == "-" && Command.Json)
            return Refuse(true, ExitUsage, "usage",
                          "--plot - and --json cannot share standard output; name a file", Out,
                          Err);
        auto Opened = OpenPlot(*Command.Plot);
        if (const auto* Problem = std::get_if<std::string>(&Opened))
            return Refuse(Command.Json, ExitUsage, "plot", *Problem, Out, Err);
        SetUp.Plot = std::get<TPlotFile>(Opened);
    }
    TCheckOptions& Options = SetUp.Options;
    Options.Devices = std::get<TDeviceChoice>(Choice);
    Options.Stream = Command.Stream;
    Options.Seconds = Command.Seconds;
    Options.Loopback = Command.Loopback;
    Options.Exact = Command.Exact;
    return SetUp;
}

TFaceResult Check(const TCommand& Command, const TAudioSystem& System, std::ostream& Out,
                  std::ostream& Err)
{
    auto Prepared = SetUpRun(Command, System, Out, Err);
    if (auto* Refused = std::get_if<TFaceResult>(&Prepared))
        return *Refused;
    TRunSetUp& SetUp = std::get<TRunSetUp>(Prepared);
    TCheckOptions& Options = SetUp.Options;
    TPlotFile& Plot = SetUp.Plot;
    // With the plot on standard output, the text report goes to standard
    // error, where a person at the terminal still reads it.
    std::ostream& Text = Plot.ToOut ? Err : Out;
    // A report that cannot be delivered ends the check as a signal does.
    Options.Interrupted = [&Text] { return InterruptingSignal() != 0 || !Text; };
    const std::unique_ptr<TProgressLine> Line = ProgressLineFor(Command, Err);
    const std::vector<int> Layouts = LayoutsOf(Options.Stream);
    std::size_t Finished = 0;
    Options.Progress = [&](const TLiveFigures& Live) {
        TProgress Progress;
        Progress.Noun = "configuration";
        Progress.Number = Finished + 1;
        Progress.Count = Layouts.size();
        const int Number = Layouts.at(std::min(Finished, Layouts.size() - 1));
        Progress.What = std::to_string(Number) + " (" + LayoutName(Number) + ")";
        Progress.Seconds = Options.Seconds;
        Progress.Live = Live;
        Line->Show(ProgressText(Progress));
    };
    if (!Command.Json)
        WriteCheckTextHead(System, Options, Text);
    Text.flush();
    Options.Done = [&](const TConfigurationReport& Configuration) {
        ++Finished;
        Line->Erase();
        if (!Command.Json)
            WriteConfigurationText(Configuration, Options, Text);
        Text.flush();
    };
    const TCheckReport Report = RunCheck(System, Options);
    Line->Erase();
    if (Command.Json)
        WriteCheckJson(Report, Out);
    else
        WriteCheckTextTail(Report, Text);
    Text.flush();
    TFaceResult Result;
    Result.ExitCode = CheckPassed(Report) ? ExitPassed : ExitFailed;
    Result.EndAtOnce = Report.EndAtOnce;
    Result.HostApi = System.HostApis.at(std::size_t(Options.Devices.HostApi)).Name;
    if (Command.Plot) {
        const std::string Problem = WritePlot(
            [&Report](std::ostream& Svg) { DrawLoops(Report, Svg); }, *Command.Plot, Plot, Out);
        if (!Problem.empty()) {
            Err << "tandemo: " << Problem << '\n';
            Result.ExitCode = std::max(Result.ExitCode, ExitFailed);
        }
    }
    return Result;
}

TFaceResult Sweep(const TCommand& Command, const TAudioSystem& System, std::ostream& Out,
                  std::ostream& Err)
{
    auto Prepared = SetUpRun(Command, System, Out, Err);
    if (auto* Refused = std::get_if<TFaceResult>(&Prepared))
        return *Refused;
    TRunSetUp& SetUp = std::get<TRunSetUp>(Prepared);
    TPlotFile& Plot = SetUp.Plot;
    std::ostream& Text = Plot.ToOut ? Err : Out;
    TSweepOptions Options;
    Options.Check = SetUp.Options;
    Options.Rates = Command.Rates;
    Options.Frames = Command.Frames;
    // A report that cannot be delivered ends the sweep as a signal does.
    Options.Check.Interrupted = [&Text] { return InterruptingSignal() != 0 || !Text; };
    const TSweepReport Plan = PlanSweep(System, Options);
    const std::unique_ptr<TProgressLine> Line = ProgressLineFor(Command, Err);
    TProgress Progress;
    Progress.Count = Plan.Planned;
    Progress.Seconds = Plan.Seconds;
    Options.Starting = [&Progress](std::size_t Index, double Rate, std::int32_t Frames,
                                   int Layout) {
        Progress.Number = Index + 1;
        Progress.What = std::to_string(Frames) + " frames at " + Short(Rate) + " Hz";
        if (Layout != 0)
            Progress.What += " (" + LayoutName(Layout) + ")";
    };
    Options.Check.Progress = [&Progress, &Line](const TLiveFigures& Live) {
        Progress.Live = Live;
        Line->Show(ProgressText(Progress));
    };
    if (!Command.Json)
        WriteSweepTextHead(Plan, Text);
    Text.flush();
    Options.Done = [&, Loopback = Options.Check.Loopback](const TSweepStep& Step) {
        Line->Erase();
        if (!Command.Json)
            WriteSweepTextRow(Step, Loopback, Text);
        Text.flush();
    };
    const TSweepReport Report = RunSweep(System, Options);
    Line->Erase();
    if (Command.Json)
        WriteSweepJson(Report, Out);
    else
        WriteSweepTextTail(Report, Text);
    Text.flush();
    TFaceResult Result;
    Result.ExitCode = SweepPassed(Report) ? ExitPassed : ExitFailed;
    Result.EndAtOnce = Report.EndAtOnce;
    Result.HostApi = System.HostApis.at(std::size_t(Options.Check.Devices.HostApi)).Name;
    if (Command.Plot) {
        const std::string Problem =
            WritePlot([&Report](std::ostream& Svg) { WriteSweepPlotSvg(Report, Svg); },
                      *Command.Plot, Plot, Out);
        if (!Problem.empty()) {
            Err << "tandemo: " << Problem << '\n';
            Result.ExitCode = std::max(Result.ExitCode, ExitFailed);
        }
    }
    return Result;
}

// Initialises the library and reads what it knows; the refusal when it
// cannot, or when a signal came meanwhile.
std::variant<TAudioSystem, TFaceResult> OpenLibrary(const TCommand& Command, std::ostream& Out,
                                                    std::ostream& Err)
{
    const TCallResult Initialised = InitialiseLibrary();
    const PaError Error = Initialised.Returned() ? Initialised.Code : paTimedOut;
    std::optional<TAudioSystem> System;
    if (Error == paNoError)
        System = AudioLibrary().Ask([] { return ReadAudioSystem(); }, StreamCallBound).Value;
    TFaceResult Result;
    if (Error != paNoError && LibraryCallAborted()) {
        Result = Refuse(Command.Json, ExitFailed, "library",
                        "the audio library failed inside its initialisation (its own words "
                        "follow); a server that went away meanwhile is the likely cause",
                        Out, Err);
    } else if (Initialised.Overran()) {
        // Pa_Initialize waits on the servers it finds: one that is there but
        // frozen keeps it waiting.
        Result = Refuse(Command.Json, ExitFailed, "library",
                        "the audio library cannot be initialised: the audio server did not "
                        "answer within " +
                            std::to_string(LibraryLifeBound.count() / 1000) + " s",
                        Out, Err);
    } else if (Error != paNoError) {
        Result = Refuse(Command.Json, ExitFailed, "library",
                        std::string("the audio library cannot be initialised: ") +
                            ErrorText(Error) + " (" + std::to_string(Error) + ")",
                        Out, Err);
    } else if (!System) {
        Result = Refuse(Command.Json, ExitFailed, "library", "the audio library did not answer",
                        Out, Err);
    } else if (InterruptingSignal() != 0) {
        Result = Refuse(Command.Json, InterruptedExitCode(InterruptingSignal()), "interrupted",
                        "interrupted by signal " + std::to_string(InterruptingSignal()) +
                            " before the check began",
                        Out, Err);
    } else {
        return *System;
    }
    // A call that never returned still holds the library.
    Result.EndAtOnce = AudioLibrary().Busy();
    return Result;
}

// What each device of the list accepts, within a bound for the device and
// one for the whole list; a signal cuts the rest short.
TAcceptsProbe ProbeEachDevice()
{
    auto List = std::make_shared<TProbeBudget>(ListProbeBound, StreamCallBound,
                                               [] { return InterruptingSignal() != 0; });
    return [List](const TDeviceFacts& Device) {
        TProbeBudget Budget = List->Part(DeviceProbeBound);
        return ProbeDevice(Device, Budget);
    };
}

} // namespace

void WriteErrorJson(std::string_view Code, std::string_view Text, std::ostream& Out)
{
    TJsonWriter Json(Out);
    Json.BeginObject();
    Json.Key("error");
    Json.BeginObject();
    Json.Key("code");
    Json.String(Code);
    Json.Key("text");
    Json.String(Text);
    Json.EndObject();
    Json.EndObject();
}

bool AsksForJson(const std::vector<std::string>& Arguments)
{
    return std::find(Arguments.begin(), Arguments.end(), "--json") != Arguments.end();
}

TFaceResult RunCommandLine(const std::vector<std::string>& Arguments, std::ostream& Out,
                           std::ostream& Err)
{
    const auto Parsed = ParseCommandLine(Arguments);
    if (const auto* Problem = std::get_if<std::string>(&Parsed)) {
        TFaceResult Result = Refuse(AsksForJson(Arguments), ExitUsage, "usage", *Problem, Out, Err);
        Err << "Try 'tandemo --help'.\n";
        return Result;
    }
    const TCommand& Command = std::get<TCommand>(Parsed);
    if (Command.Kind == TCommandKind::Help) {
        Out << HelpText();
        return {};
    }
    if (Command.Kind == TCommandKind::Version) {
        Out << "tandemo " << TandemoVersion() << '\n'
            << (Pa_GetVersionText() != nullptr ? Pa_GetVersionText() : "") << '\n';
        return {};
    }

    auto Opened = OpenLibrary(Command, Out, Err);
    if (auto* Refused = std::get_if<TFaceResult>(&Opened))
        return *Refused;
    const TAudioSystem& System = std::get<TAudioSystem>(Opened);
    TFaceResult Result;
    if (Command.Kind == TCommandKind::List) {
        const TAcceptsProbe Accepts = Command.Formats ? ProbeEachDevice() : TAcceptsProbe{};
        if (Command.Json)
            WriteListJson(System, Out, Accepts);
        else
            WriteListText(System, Out, Accepts);
    } else if (Command.Sweep) {
        Result = Sweep(Command, System, Out, Err);
    } else {
        Result = Check(Command, System, Out, Err);
    }
    // A signal during a list still gets its status; the list is whole.
    if (InterruptingSignal() != 0)
        Result.ExitCode = InterruptedExitCode(InterruptingSignal());
    // The report is out before the library is terminated, which can end
    // the process (an assertion in the library) or hang.
    if (!Out.flush()) {
        Err << "tandemo: cannot write to standard output: " << OutputFailure(Out) << '\n';
        Result.ExitCode = std::max(Result.ExitCode, ExitFailed);
    }
    // Terminating the library would stop and close a stream a run left
    // open, which the run avoided; and it may hang like any call.
    if (LibraryMustBeLeft())
        Result.EndAtOnce = true;
    if (!Result.EndAtOnce && !TerminateLibrary().Returned())
        Result.EndAtOnce = true;
    return Result;
}

} // namespace tandemo
