// SPDX-License-Identifier: MIT

// One test configuration as a full-duplex stream: log its parameters, check
// the format, open, start, let audio flow until the user says "go on", stop
// and close. Every stream call goes through the library thread, so that a
// call stuck on a dying server cannot freeze the window.

#include <memory>

#include <QString>

#include "LogText.h"
#include "StallCheck.h"
#include "StreamParameters.h"
#include "Tandemomain.h"
#include "TestPlan.h"
#include "WireCallback.h"
#include "Widgets.h"

using namespace tandemo;

PaError TForm1::RunSetup(TDuplexSetup& Configuration)
{
    AppendLines(Memo1, TestLog::ParameterLines(Configuration));

    TStreamSides Sides;
    PaError Error = MakeStreamSides(Configuration, InputDevice, OutputDevice, InputSampleFormat,
                                    OutputSampleFormat, Sides);
    if (Error != paNoError)
        return Error;

    // Checking a format can open the device, which can hang as a stream
    // call can; a check that never answered is no refusal.
    const double Rate = SampleRate;
    const PaError Supported = LibraryCall(
        [Sides, Rate] { return Pa_IsFormatSupported(&Sides.Input, &Sides.Output, Rate); });
    if (Library.Busy())
        return paTimedOut;
    if (Supported != paFormatIsSupported) {
        Memo1->Append(QString::fromUtf8(TestLog::FormatRefusedLine));
        return paNoError;
    }

    // The handle goes where an open that overruns its wait can still write
    // it once it returns.
    const auto Opened = std::make_shared<PaStream*>(nullptr);
    const unsigned long Frames = FramesPerBuffer(Configuration);
    TDuplexSetup* UserData = &Configuration;
    Error = LibraryCall([Opened, Sides, Rate, Frames, UserData] {
        return Pa_OpenStream(Opened.get(), &Sides.Input, &Sides.Output, Rate, Frames,
                             TestStreamFlags, WireCallback, UserData);
    });
    if (Error != paNoError)
        return Error;
    Stream = *Opened;
    PaStream* const Running = Stream;

    // A stream whose start failed is left open: when its server has gone,
    // closing it fails an assertion inside the library and ends the program.
    Error = LibraryCall([Running] { return Pa_StartStream(Running); });
    if (Error != paNoError)
        return Error;

    ShowMessage(this, QString::fromUtf8(TestLog::GoOnPrompt));

    // A stream whose server or device went away is no longer active, or
    // still active with a callback that never comes: the library would wait
    // for that callback to stop it (ten minutes on JACK, seconds on
    // PipeWire), and closing it can fail an assertion inside the library, so
    // it is neither stopped nor closed. A stalled stream is aborted, should
    // its callback come back to read Setup after the next press wrote it.
    Error = CheckStreamRuns(Running, Library, StreamCallBound, StallBound,
                            [this] { KeepWindowAlive(); });
    if (Error != paNoError) {
        if (Error == paTimedOut && !Library.Busy())
            LibraryCall([Running] { return Pa_AbortStream(Running); });
        return Error;
    }

    // A stream whose stop failed is not closed either. Should it still run,
    // it is aborted, so that its callback stops reading Setup before the next
    // press writes it.
    Error = LibraryCall([Running] { return Pa_StopStream(Running); });
    if (Error != paNoError) {
        if (!Library.Busy() && LibraryCall([Running] { return Pa_IsStreamActive(Running); }) == 1)
            LibraryCall([Running] { return Pa_AbortStream(Running); });
        return Error;
    }

    Error = LibraryCall([Running] { return Pa_CloseStream(Running); });
    Stream = nullptr;
    return Error;
}

bool TForm1::LetGoOfStream()
{
    if (Library.Busy())
        return false;
    if (Stream == nullptr)
        return true;
    // A stream an earlier press left open: one that died runs nothing, one
    // whose stop or abort failed may still call back.
    PaStream* const Left = Stream;
    if (LibraryCall([Left] { return Pa_IsStreamActive(Left); }) != 1)
        return !Library.Busy();
    return LibraryCall([Left] { return Pa_AbortStream(Left); }) == paNoError;
}

// A stream left open by a failed run may still be running: its stop and its
// abort failed, or the library could not say whether it ran. Its callback
// reads Setup, which goes with the window, so it is aborted first. A stream
// that died is not touched: nothing runs in it, and the library may wait on
// it or fail an assertion. While a call is stuck in the library, nothing is
// asked of it.
TForm1::~TForm1()
{
    if (Stream != nullptr && !Library.Busy()) {
        PaStream* const Left = Stream;
        if (Library.Run([Left] { return Pa_IsStreamActive(Left); }, StreamCallBound) == 1)
            Library.Run([Left] { return Pa_AbortStream(Left); }, StreamCallBound);
    }
}
