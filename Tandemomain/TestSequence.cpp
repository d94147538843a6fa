// SPDX-License-Identifier: MIT

// The Test button: four configurations, every combination of interleaved and
// non-interleaved input and output, each run as its own stream, each
// followed by what was measured of it.

#include <vector>

#include <QString>

#include "Tandemomain/LogText.h"
#include "run/RunText.h"
#include "run/StreamRun.h"
#include "Tandemomain/Tandemomain.h"
#include "Tandemomain/TestPlan.h"
#include "run/Verdict.h"
#include "Tandemomain/Widgets.h"

using namespace tandemo;

void TForm1::Button2Click(QObject* /*Sender*/)
{
    // One press at a time: a press that reaches the button while a Test or
    // a box of the window runs (a screen reader's action is no user input,
    // which the modal box would hold back) is dropped.
    if (IsBusy())
        return;
    const TWindowBusy Pressing(*this);

    // A call that never returned may hold the library, and a stream an
    // earlier press could not stop may still play: nothing is opened until
    // the program is restarted.
    if (!LetGoOfStream()) {
        Memo1->Append(QString());
        Memo1->Append(QString::fromUtf8(TestLog::LibraryBusyLine));
        return;
    }

    const auto KeepAlive = [this] { KeepWindowAlive(); };
    TJudging Judging;
    Judging.SeparateDevices = InputDevice != OutputDevice;
    std::vector<TJudgedRun> Judged;
    LastRun = {};
    std::uint32_t Number = 0;

    PaError Error = InitialiseLibrary(Library, KeepAlive).Code;
    if (Error == paNoError) {
        AppendLines(Memo1, TestLog::HeaderLines(InputDevice, OutputDevice));

        ShowMessage(this, QString::fromUtf8(TestLog::ConnectPrompt));
        Timer1->SetEnabled(true);

        for (const TDuplexSetup& Configuration : TestConfigurations) {
            Setup = Configuration;
            Memo1->Append(QString::fromStdString(TestLog::ConfigurationLine(Number)));
            const std::uint32_t Ran = Number;
            ++Number;
            Error = RunSetup(Setup);
            if (Error != paNoError)
                break;
            if (LastRun.Result == TRunResult::Ran) {
                Memo1->Append(QString::fromStdString(MeasuredLine(LastRun)));
                Judged.push_back({Ran, Judge(LastRun, Judging)});
            }
            Memo1->Append(RuleLine);
        }
    }

    if (Error != paNoError) {
        // The timer keeps running after a failure.
        (void)TerminateLibrary(Library, KeepAlive);
        AppendLines(Memo1, TestLog::ErrorLines(Error, LastRun.HostErrorText));
        return;
    }

    Timer1->SetEnabled(false);
    (void)TerminateLibrary(Library, KeepAlive);
    Memo1->Append(QString());
    if (const auto Warning = WarningLine(Judged))
        Memo1->Append(QString::fromStdString(*Warning));
    Memo1->Append(QString::fromUtf8(TestLog::CompletionLine));
}

TForm1::TWindowBusy::TWindowBusy(TForm1& Window) : Form(Window), Outermost(!Window.Busy)
{
    Form.Busy = true;
    for (TComboBox* List : {Form.ComboBox1, Form.ComboBox2, Form.ComboBox3, Form.ComboBox4})
        List->SetLocked(true);
}

TForm1::TWindowBusy::~TWindowBusy()
{
    if (!Outermost)
        return;
    Form.Busy = false;
    for (TComboBox* List : {Form.ComboBox1, Form.ComboBox2, Form.ComboBox3, Form.ComboBox4})
        List->SetLocked(false);
}
