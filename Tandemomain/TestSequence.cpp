// SPDX-License-Identifier: MIT

// The Test button: four configurations, every combination of interleaved and
// non-interleaved input and output, each run as its own stream.

#include <QString>

#include "LogText.h"
#include "Tandemomain.h"
#include "TestPlan.h"
#include "Widgets.h"

void TForm1::Button2Click(QObject* /*Sender*/)
{
    // A call that never returned may hold the library, and a stream an
    // earlier press could not stop would read Setup while this press writes
    // it: nothing is opened until the program is restarted.
    if (!LetGoOfStream()) {
        Memo1->Append(QString());
        Memo1->Append(QString::fromUtf8(TestLog::LibraryBusyLine));
        return;
    }

    std::uint32_t Number = 0;

    PaError Error = Pa_Initialize();
    if (Error == paNoError) {
        AppendLines(Memo1, TestLog::HeaderLines(InputDevice, OutputDevice));

        ShowMessage(this, QString::fromUtf8(TestLog::ConnectPrompt));
        Timer1->SetEnabled(true);

        for (const TDuplexSetup& Configuration : TestConfigurations) {
            Setup = Configuration;
            Memo1->Append(QString::fromStdString(TestLog::ConfigurationLine(Number)));
            ++Number;
            Error = RunSetup(Setup);
            if (Error != paNoError)
                break;
            Memo1->Append(RuleLine);
        }
    }

    if (Error != paNoError) {
        // The timer keeps running after a failure.
        Pa_Terminate();
        AppendLines(Memo1, TestLog::ErrorLines(Error));
        return;
    }

    Timer1->SetEnabled(false);
    Pa_Terminate();
    Memo1->Append(QString());
    Memo1->Append(QString::fromUtf8(TestLog::CompletionLine));
}
