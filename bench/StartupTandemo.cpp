// The program's own start-up, as app/main.cpp does it, with the first-expose
// probe added before the window is shown. Built three ways: with the real
// audio library (the program), with the test stand-in for it (the form's own
// cost, without any device discovery), and with the window icon read from
// the six-image .ico as the program used to (TANDEMO_ICON_FROM_ICO).

#include <QApplication>
#include <QIcon>

#include "StartupProbe.h"
#include "Tandemomain.h"
#include "WindowIcon.h"

#ifdef TANDEMO_STAND_IN
#include "FakePortAudio.h"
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
    QApplication Application(argc, argv);
#ifdef TANDEMO_ICON_FROM_ICO
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/forms/tandemo.ico")));
#else
    QApplication::setWindowIcon(WindowIcon());
#endif
    ReportFirstExpose();

    TForm1 Window;
    Form1 = &Window;
    Window.show();
    QApplication::exec();
    Form1 = nullptr;
    return 0;
}
