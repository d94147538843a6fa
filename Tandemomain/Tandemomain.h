#pragma once

#include <QWidget>
#include <portaudio.h>

#include "SharedState.h"

class QLabel;
class QPushButton;
class TComboBox;
class TMemo;
class TTimer;

namespace Ui {
class TForm1;
}

// The main window: device pickers, the Test and Close buttons, the log and
// the stream clock. Every handler takes the control that raised the event
// (or nullptr when the program runs it itself) and ignores it.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* Parent = nullptr);
    ~TForm1() override;

    // The controls, as the window description names them.
    QPushButton* Button1;
    QPushButton* Button2;
    TComboBox* ComboBox1;
    TComboBox* ComboBox2;
    TComboBox* ComboBox3;
    TComboBox* ComboBox4;
    QLabel* Label1;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    TMemo* Memo1;
    QLabel* StaticText1;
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
    PaError RunSetup(TDuplexSetup& Setup);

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

    Ui::TForm1* Description;
};

extern TForm1* Form1;
extern PaSampleFormat InputSampleFormat;
extern PaSampleFormat OutputSampleFormat;
