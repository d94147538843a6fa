// SPDX-License-Identifier: MIT

#pragma once

#include <QWidget>
#include <portaudio.h>

#include <type_traits>

#include "library/LibraryThread.h"
#include "Tandemomain/SharedState.h"
#include "run/StreamRun.h"
#include "Tandemomain/TestPlan.h"
#include "Tandemomain/Widgets.h"
#include "ui_Tandemomain.h"

// The main window: device pickers, the Test and Close buttons, the log and
// the stream clock. The controls come from the window description
// (Ui_TForm1) under the names it gives them; the timer is made with the
// window. Every handler takes the control that raised the event (or nullptr
// when the program runs it itself) and ignores it. The class is defined
// across six files; the declarations below are grouped by the file that
// defines them.
class TForm1 : public QWidget, public Ui_TForm1 {
    Q_OBJECT

public:
    // Tandemomain.cpp: building the window, binding its events, the Close
    // button and the settings block of the log.
    explicit TForm1(QWidget* Parent = nullptr);
    void Button1Click(QObject* Sender);
    void LogSettings();
    void LogSelection();

    // Discovery.cpp: start-up and the three device pickers.
    void FormCreate(QObject* Sender);
    void SelectHostApi(PaHostApiIndex Index);
    void ComboBox1Change(QObject* Sender);
    void ComboBox2Change(QObject* Sender);
    void ComboBox3Change(QObject* Sender);

    // TestSequence.cpp: the Test button, four configurations in a row.
    // While a press runs, a second press does nothing, from whatever path
    // it comes (a screen reader's action, a queued click).
    void Button2Click(QObject* Sender);

    // ConfigurationRun.cpp: one configuration as a full-duplex stream, and
    // the end of a stream the window leaves behind. The stream's own copy of
    // Configuration is what its callback reads; what the run measured stays
    // in LastRun.
    PaError RunSetup(TDuplexSetup& Configuration);
    // True when no stream an earlier press left open can call back any more
    // (it is aborted and closed if it still runs) and no library call is
    // stuck.
    bool LetGoOfStream();

    // LibraryWait.cpp: library calls that cannot freeze the window.
    // Handles the window's pending events, letting input reach only Close.
    void KeepWindowAlive();
    // Asks the library something on its thread, within StreamCallBound;
    // Otherwise when no answer came.
    template <class TAsk>
    std::invoke_result_t<TAsk> Ask(TAsk Question, std::invoke_result_t<TAsk> Otherwise)
    {
        return Library.Ask(Question, StreamCallBound).ValueOr(Otherwise);
    }
    const PaHostApiInfo* HostApiInfo(PaHostApiIndex Index);

    // StreamTimeDisplay.cpp: the stream clock under the lists.
    void Timer1Timer(QObject* Sender);
    void Timer1StopTimer(QObject* Sender);

    // The window state, shared by all of the above.
    TTimer* Timer1;
    PaStream* Stream = nullptr;
    PaDeviceIndex InputDevice = 0;
    PaDeviceIndex OutputDevice = 0;
    double SampleRate = 0.0;
    TDuplexSetup Setup;
    // The process's one thread for the audio library's calls.
    tandemo::TLibraryThread& Library = tandemo::AudioLibrary();
    // Keeps the library initialised from start-up on.
    tandemo::TStandingInitialisation Standing{Library};
    // What the last configuration run measured.
    tandemo::TRunOutcome LastRun;

    // While it lives, the window is busy with a press or a box of its own:
    // no Test starts and the lists keep their selection whatever input
    // reaches them.
    class TWindowBusy {
    public:
        explicit TWindowBusy(TForm1& Window);
        ~TWindowBusy();
        TWindowBusy(const TWindowBusy&) = delete;
        TWindowBusy& operator=(const TWindowBusy&) = delete;

    private:
        TForm1& Form;
        bool Outermost;
    };
    bool IsBusy() const { return Busy; }

protected:
    // LibraryWait.cpp: Close in the middle of a library call.
    void closeEvent(QCloseEvent* Event) override;

private:
    // True while the window handles events inside a wait.
    bool Waiting = false;
    // True while a TWindowBusy lives.
    bool Busy = false;
    // Tandemomain.cpp
    void BindEvents();
    // Discovery.cpp: records the device index of List's selected entry in
    // Device, then rewrites the settings block.
    void TakeDevice(const TComboBox* List, PaDeviceIndex& Device);
};

// Tandemomain.cpp: the one window, and the sample format of both sides.
extern TForm1* Form1;
extern PaSampleFormat InputSampleFormat;
extern PaSampleFormat OutputSampleFormat;
