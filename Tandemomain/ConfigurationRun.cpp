// SPDX-License-Identifier: MIT

// One test configuration as a full-duplex stream: log its parameters, check
// the format, open, start, let audio flow until the user says "go on", stop
// and close.

#include <QString>

#include "LogText.h"
#include "StreamParameters.h"
#include "Tandemomain.h"
#include "TestPlan.h"
#include "WireCallback.h"
#include "Widgets.h"

PaError TForm1::RunSetup(TDuplexSetup& Configuration)
{
    AppendLines(Memo1, TestLog::ParameterLines(Configuration));

    TStreamSides Sides;
    PaError Error = MakeStreamSides(Configuration, InputDevice, OutputDevice, InputSampleFormat,
                                    OutputSampleFormat, Sides);
    if (Error != paNoError)
        return Error;

    if (Pa_IsFormatSupported(&Sides.Input, &Sides.Output, SampleRate) != paFormatIsSupported) {
        Memo1->Append(QString::fromUtf8(TestLog::FormatRefusedLine));
        return paNoError;
    }

    Error = Pa_OpenStream(&Stream, &Sides.Input, &Sides.Output, SampleRate,
                          FramesPerBuffer(Configuration), TestStreamFlags, WireCallback,
                          &Configuration);
    if (Error != paNoError)
        return Error;

    // A stream whose start failed is left open: when its server has gone,
    // closing it fails an assertion inside the library and ends the program.
    Error = Pa_StartStream(Stream);
    if (Error != paNoError)
        return Error;

    ShowMessage(this, QString::fromUtf8(TestLog::GoOnPrompt));

    // The callback never ends a stream, so a stream that is no longer active
    // died under us: its server or device went away. Stopping it would wait
    // for a callback that never comes (ten minutes on JACK) and closing it can
    // fail an assertion inside the library, so it is neither stopped nor
    // closed.
    const PaError Active = Pa_IsStreamActive(Stream);
    if (Active != 1)
        return Active < 0 ? Active : paDeviceUnavailable;

    // A stream whose stop failed is not closed either. Should it still run,
    // it is aborted, so that its callback stops reading Setup before the next
    // press writes it.
    Error = Pa_StopStream(Stream);
    if (Error != paNoError) {
        if (Pa_IsStreamActive(Stream) == 1)
            Pa_AbortStream(Stream);
        return Error;
    }

    Error = Pa_CloseStream(Stream);
    Stream = nullptr;
    return Error;
}

// A stream left open by a failed run may still be running: its stop and its
// abort failed, or the library could not say whether it ran. Its callback
// reads Setup, which goes with the window, so it is aborted first. A stream
// that died is not touched: nothing runs in it, and the library may wait on
// it or fail an assertion.
TForm1::~TForm1()
{
    if (Stream != nullptr && Pa_IsStreamActive(Stream) == 1)
        Pa_AbortStream(Stream);
}
