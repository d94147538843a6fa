// SPDX-License-Identifier: MIT

#include "Tandemomain/Tandemomain.h"

#include <algorithm>
#include <utility>

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>

#include "Tandemomain/Accessible.h"
#include "Tandemomain/LogText.h"
#include "Tandemomain/Widgets.h"

TForm1* Form1 = nullptr;
PaSampleFormat InputSampleFormat = 0;
PaSampleFormat OutputSampleFormat = 0;

TForm1::TForm1(QWidget* Parent) : QWidget(Parent)
{
    InstallAccessibleInterfaces();
    setupUi(this);
    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetInterval(250);

    // A fixed dialog frame with a system menu and a close box only, opened
    // where the description puts it rather than centred.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(605, 292);
    move(467, 113);

    // Labels are as large as their text, and stay clear of the list below
    // them and of the log beside them: where the system font is larger than
    // the room the description leaves (as on Windows), the label's text is
    // made smaller until it fits.
    const std::pair<QLabel*, QWidget*> LabelAbove[] = {
        {Label1, ComboBox1}, {Label6, ComboBox2}, {Label7, ComboBox3}, {Label8, ComboBox4}};
    for (const auto& [Label, Below] : LabelAbove) {
        Label->adjustSize();
        QFont Font = Label->font();
        int Pixels = std::max(QFontInfo(Font).pixelSize(), Label->height());
        while ((Label->y() + Label->height() > Below->y() ||
                Label->x() + Label->width() > Memo1->x()) &&
               Pixels > 6) {
            Font.setPixelSize(--Pixels);
            Label->setFont(Font);
            Label->adjustSize();
        }
    }
    QFont Clock = StaticText1->font();
    Clock.setPixelSize(19);
    StaticText1->setFont(Clock);

    BindEvents();
    FormCreate(this);
}

void TForm1::BindEvents()
{
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(ComboBox1, &TComboBox::Change, this, &TForm1::ComboBox1Change);
    connect(ComboBox2, &TComboBox::Change, this, &TForm1::ComboBox2Change);
    connect(ComboBox3, &TComboBox::Change, this, &TForm1::ComboBox3Change);
    connect(ComboBox4, &TComboBox::Change, this, &TForm1::ComboBox3Change);
    connect(Timer1, &TTimer::Tick, this, &TForm1::Timer1Timer);
    connect(Timer1, &TTimer::StopTimer, this, &TForm1::Timer1StopTimer);
}

void TForm1::Button1Click(QObject* /*Sender*/)
{
    close();
}

void TForm1::LogSettings()
{
    Memo1->Clear();
    const char* VersionText = Pa_GetVersionText();
    const int Version = Pa_GetVersion();
    AppendLines(Memo1, TestLog::VersionLines(VersionText, Version));
    LogSelection();
}

void TForm1::LogSelection()
{
    AppendLines(Memo1, TestLog::SelectionLines(ComboBox1->ItemIndex(), InputDevice, OutputDevice));
}
