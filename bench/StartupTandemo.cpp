// SPDX-License-Identifier: MIT

// The program's own start-up (RunTandemo, as app/main.cpp runs it), with the
// first-expose probe added before the window is built. Built three ways: with the real
// audio library (the program), with the test stand-in for it (the form's own
// cost, without any device discovery), and with the window icon read from
// the six-image .ico as the program used to (TANDEMO_ICON_FROM_ICO).

#include <QApplication>
#include <QIcon>

#include "app/Startup.h"
#include "bench/StartupProbe.h"

#ifdef TANDEMO_STAND_IN
#include "fakepa/FakePortAudio.h"
#endif

int main(int argc, char* argv[])
{
#ifdef TANDEMO_STAND_IN
    // What the real library finds on a machine without a sound card or audio
    // server: two host APIs without devices.
    FakePa::Script World;
    World.HostApis = {{"ALSA", {}}, {"OSS", {}}};
    FakePa::Reset(World);
#endif
    return RunTandemo(argc, argv, [] {
#ifdef TANDEMO_ICON_FROM_ICO
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/forms/tandemo.ico")));
#endif
        ReportFirstExpose();
    });
}
