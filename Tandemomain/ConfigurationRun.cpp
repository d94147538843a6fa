// SPDX-License-Identifier: MIT

// One test configuration as a full-duplex stream: log its parameters, check
// the format, open, start, let audio flow until the user says "go on", stop
// and close.

#include <QString>

#include "LogText.h"
#include "Tandemomain.h"
#include "WireCallback.h"
#include "Widgets.h"

namespace {

QString LayoutText(bool NonInterleaved)
{
    return NonInterleaved ? QStringLiteral("NOT interleaved") : QStringLiteral("interleaved");
}

PaSampleFormat LayoutFormat(PaSampleFormat Format, bool NonInterleaved)
{
    return NonInterleaved ? Format | paNonInterleaved : Format;
}

} // namespace

PaError TForm1::RunSetup(TDuplexSetup& Configuration)
{
    Memo1->Append(QStringLiteral(" input:\t\t") + LayoutText(Configuration.InputNonInterleaved));
    Memo1->Append(QStringLiteral(" output:\t\t") + LayoutText(Configuration.OutputNonInterleaved));
    Memo1->Append(QStringLiteral(" input channels:\t") +
                  QString::number(Configuration.InputChannels));
    Memo1->Append(QStringLiteral(" output channels:\t") +
                  QString::number(Configuration.OutputChannels));
    Memo1->Append(QStringLiteral("framesPerCallback:\t") +
                  QString::number(Configuration.FramesPerCallback));

    // A device the library does not know has no latency to read.
    const PaDeviceInfo* InputInfo = Pa_GetDeviceInfo(InputDevice);
    if (InputInfo == nullptr)
        return paInvalidDevice;
    const PaDeviceInfo* OutputInfo = Pa_GetDeviceInfo(OutputDevice);
    if (OutputInfo == nullptr)
        return paInvalidDevice;

    PaStreamParameters InputParameters{};
    InputParameters.device = InputDevice;
    InputParameters.channelCount = Configuration.InputChannels;
    InputParameters.hostApiSpecificStreamInfo = nullptr;
    InputParameters.suggestedLatency = InputInfo->defaultLowInputLatency;

    PaStreamParameters OutputParameters{};
    OutputParameters.device = OutputDevice;
    OutputParameters.channelCount = Configuration.OutputChannels;
    OutputParameters.hostApiSpecificStreamInfo = nullptr;
    OutputParameters.suggestedLatency = OutputInfo->defaultLowOutputLatency;

    InputParameters.sampleFormat =
        LayoutFormat(InputSampleFormat, Configuration.InputNonInterleaved);
    OutputParameters.sampleFormat =
        LayoutFormat(OutputSampleFormat, Configuration.OutputNonInterleaved);

    if (Pa_IsFormatSupported(&InputParameters, &OutputParameters, SampleRate) !=
        paFormatIsSupported) {
        Memo1->Append(QStringLiteral("requested format is not supported"));
        return paNoError;
    }

    // PortAudio takes the frame count unsigned; a negative one asks for
    // whatever buffer size suits the host best.
    const unsigned long FramesPerBuffer = Configuration.FramesPerCallback < 0
                                              ? paFramesPerBufferUnspecified
                                              : Configuration.FramesPerCallback;
    PaError Error = Pa_OpenStream(&Stream, &InputParameters, &OutputParameters, SampleRate,
                                  FramesPerBuffer, paClipOff, WireCallback, &Configuration);
    if (Error != paNoError)
        return Error;

    // A stream whose start failed is left open: when its server has gone,
    // closing it fails an assertion inside the library and ends the program.
    Error = Pa_StartStream(Stream);
    if (Error != paNoError)
        return Error;

    ShowMessage(this, QStringLiteral("go on ?"));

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
