// SPDX-License-Identifier: MIT

// The stream clock: four times a second while a test runs, the running
// stream's time as hours:minutes:seconds; "0:00:00" once the timer stops.

#include <QString>

#include "Tandemomain/ClockCaption.h"
#include "Tandemomain/Tandemomain.h"

void TForm1::Timer1Timer(QObject* /*Sender*/)
{
    const std::optional<double> Time = StreamClock.Read();
    if (!Time)
        return;
    if (const std::optional<std::string> Caption = ClockCaption(*Time))
        StaticText1->SetCaption(QString::fromStdString(*Caption));
}

void TForm1::Timer1StopTimer(QObject* /*Sender*/)
{
    StaticText1->SetCaption(QStringLiteral("0:00:00"));
}
