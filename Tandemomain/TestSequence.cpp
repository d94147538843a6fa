// SPDX-License-Identifier: MIT

// The Test button: four configurations, every combination of interleaved and
// non-interleaved input and output, each run as its own stream.

#include <QString>

#include "LogText.h"
#include "Tandemomain.h"
#include "Widgets.h"

void TForm1::Button2Click(QObject* /*Sender*/)
{
    std::uint32_t Number = 0;

    PaError Error = Pa_Initialize();
    if (Error == paNoError) {
        Memo1->Append(QStringLiteral("API / Inputs and Outputs:"));
        Memo1->Append(QStringLiteral(" Input  Device = ") + QString::number(InputDevice));
        Memo1->Append(QStringLiteral(" Output Device = ") + QString::number(OutputDevice));
        Memo1->Append(RuleLine);
        Memo1->Append(QString());

        ShowMessage(
            this,
            QStringLiteral("Please connect audio signal to input and listen for it on output !"));
        Timer1->SetEnabled(true);

        for (const bool InputNonInterleaved : {false, true}) {
            for (const bool OutputNonInterleaved : {false, true}) {
                Setup = TDuplexSetup{InputNonInterleaved, OutputNonInterleaved, 2, 2, 64};
                Memo1->Append(QStringLiteral("Configuration ") + QString::number(Number));
                ++Number;
                Error = RunSetup(Setup);
                if (Error != paNoError)
                    break;
                Memo1->Append(RuleLine);
            }
            if (Error != paNoError)
                break;
        }
    }

    if (Error != paNoError) {
        // The timer keeps running after a failure.
        Pa_Terminate();
        Memo1->Append(QString());
        Memo1->Append(QStringLiteral("** An error occured while using the portaudio stream **"));
        Memo1->Append(QStringLiteral("     Error number:\t") + QString::number(Error));
        Memo1->Append(QStringLiteral("     Error message:\t") +
                      LibraryText(Pa_GetErrorText(Error)));
        return;
    }

    Timer1->SetEnabled(false);
    Pa_Terminate();
    Memo1->Append(QString());
    Memo1->Append(QStringLiteral("** Full duplex sound test complete. **"));
}
