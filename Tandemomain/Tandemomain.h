#pragma once

#include <QWidget>
#include <portaudio.h>

#include "SharedState.h"
#include "Widgets.h"
#include "ui_Tandemomain.h"

// The main window: device pickers, the Test and Close buttons, the log and
// the stream clock. The controls come from the window description
// (Ui_TForm1) under the names it gives them; the timer is made with the
// window. Every handler takes the control that raised the event (or nullptr
// when the program runs it itself) and ignores it.
class TForm1 : public QWidget, public Ui_TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* Parent = nullptr);

    TTimer* Timer1;

    void FormCreate(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void ComboBox1Change(QObject* Sender);
    void ComboBox2Change(QObject* Sender);
    void ComboBox3Change(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void Timer1StopTimer(QObject* Sender);

    void LogSettings();
    void LogSelection();
    void SelectHostApi(PaHostApiIndex Index);
    PaError RunSetup(TDuplexSetup& Configuration);

    // The window state.
    PaStream* Stream = nullptr;
    PaDeviceIndex InputDevice = 0;
    PaDeviceIndex OutputDevice = 0;
    double SampleRate = 0.0;
    TDuplexSetup Setup;

private:
    void BindEvents();
    // Records the device index of List's selected entry in Device, then
    // rewrites the settings block.
    void TakeDevice(const TComboBox* List, PaDeviceIndex& Device);
};

extern TForm1* Form1;
extern PaSampleFormat InputSampleFormat;
extern PaSampleFormat OutputSampleFormat;
