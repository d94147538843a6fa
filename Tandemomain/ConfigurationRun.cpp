// SPDX-License-Identifier: MIT

// One test configuration as a full-duplex stream: log its parameters, then
// hand the stream to the run every face shares, which checks the format,
// opens, starts, lets audio flow until the user says "go on", stops and
// closes, every call within a bound, and measures what happened.

#include <QString>

#include "Tandemomain/LogText.h"
#include "run/StreamRun.h"
#include "Tandemomain/Tandemomain.h"
#include "Tandemomain/Widgets.h"

using namespace tandemo;

PaError TForm1::RunSetup(TDuplexSetup& Configuration)
{
    AppendLines(Memo1, TestLog::ParameterLines(Configuration));

    TRunRequest Request;
    Request.Setup = Configuration;
    Request.InputDevice = InputDevice;
    Request.OutputDevice = OutputDevice;
    Request.SampleRate = SampleRate;
    Request.InputFormat = InputSampleFormat;
    Request.OutputFormat = OutputSampleFormat;
    TRunHooks Hooks;
    Hooks.WhileWaiting = [this] { KeepWindowAlive(); };
    Hooks.Hold = [this] { ShowMessage(this, QString::fromUtf8(TestLog::GoOnPrompt)); };

    LastRun = RunConfiguration(Request, Hooks, Library);
    // A stream the run had to leave open, for the next press to deal with.
    Stream = LastRun.Stream.Handle;
    switch (LastRun.Result) {
    case TRunResult::Ran:
        return paNoError;
    case TRunResult::Unsupported:
        Memo1->Append(QString::fromUtf8(TestLog::FormatRefusedLine));
        return paNoError;
    case TRunResult::Error:
    case TRunResult::NotRun:
        break;
    }
    return LastRun.Code;
}

bool TForm1::LetGoOfStream()
{
    return LetGoOfLeftStream(Stream, Library, [this] { KeepWindowAlive(); });
}
