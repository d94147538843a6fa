// SPDX-License-Identifier: MIT

#include "cli/CommandLineFace.h"

#include <portaudio.h>

#include <fstream>

#include "library/AudioSystem.h"
#include "cli/DeviceChoice.h"
#include "cli/CheckReport.h"
#include "run/CheckRun.h"
#include "cli/CommandLine.h"
#include "cli/ListReport.h"
#include "loopback/LoopPlot.h"
#include "run/StreamRun.h"
#include "Tandemomain/TestPlan.h"
#include "text/Version.h"

namespace tandemo {

namespace {

const char* ErrorText(PaError Code)
{
    const char* Text = Pa_GetErrorText(Code);
    return Text != nullptr ? Text : "";
}

TFaceResult Check(const TCommand& Command, const TAudioSystem& System, std::ostream& Out,
                  std::ostream& Err)
{
    TDeviceRequest Request{Command.HostApi, Command.Input, Command.Output};
    const auto Choice = ChooseDevices(System, Request);
    if (std::holds_alternative<std::string>(Choice)) {
        Err << "tandemo: " << std::get<std::string>(Choice) << '\n';
        return {ExitUsage, false};
    }
    TCheckOptions Options;
    Options.Devices = std::get<TDeviceChoice>(Choice);
    Options.Seconds = Command.Seconds;
    Options.Loopback = Command.Loopback;
    Options.Exact = Command.Exact;
    const TCheckReport Report = RunCheck(System, Options);
    if (Command.Json)
        WriteCheckJson(Report, Out);
    else
        WriteCheckText(Report, Out);
    if (Command.Plot) {
        std::vector<TLoopPlotPanel> Panels;
        for (const TConfigurationReport& Configuration : Report.Configurations)
            if (Configuration.Outcome.Loop)
                Panels.push_back({"configuration " + std::to_string(Configuration.Number),
                                  *Configuration.Outcome.Loop});
        std::ofstream File(*Command.Plot);
        WriteLoopPlotSvg(Panels, File);
        if (!File.flush())
            Err << "tandemo: cannot write the plot to " << *Command.Plot << '\n';
    }
    return {CheckPassed(Report) ? ExitPassed : ExitFailed, Report.EndAtOnce};
}

} // namespace

TFaceResult RunCommandLine(const std::vector<std::string>& Arguments, std::ostream& Out,
                           std::ostream& Err)
{
    const auto Parsed = ParseCommandLine(Arguments);
    if (std::holds_alternative<std::string>(Parsed)) {
        Err << "tandemo: " << std::get<std::string>(Parsed) << '\n' << "Try 'tandemo --help'.\n";
        return {ExitUsage, false};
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

    const PaError Error = InitialiseLibrary().Code;
    if (Error != paNoError) {
        Err << "tandemo: the audio library cannot be initialised: " << ErrorText(Error) << " ("
            << Error << ")\n";
        // An initialisation that never returned still holds the library.
        return {ExitFailed, AudioLibrary().Busy()};
    }
    const auto Read = AudioLibrary().Ask([] { return ReadAudioSystem(); }, StreamCallBound);
    if (!Read.Returned()) {
        Err << "tandemo: the audio library did not answer\n";
        return {ExitFailed, true};
    }
    const TAudioSystem& System = *Read.Value;
    TFaceResult Result;
    if (Command.Kind == TCommandKind::List) {
        if (Command.Json)
            WriteListJson(System, Out);
        else
            WriteListText(System, Out);
    } else {
        Result = Check(Command, System, Out, Err);
    }
    // Terminating the library would stop and close a stream a run left
    // open, which the run avoided; and it may hang like any call.
    if (StreamLeftOpen() || AudioLibrary().Busy())
        Result.EndAtOnce = true;
    if (!Result.EndAtOnce && !TerminateLibrary().Returned())
        Result.EndAtOnce = true;
    return Result;
}

} // namespace tandemo
