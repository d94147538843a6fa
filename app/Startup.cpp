// SPDX-License-Identifier: MIT

#include "Startup.h"

#include <QApplication>

#include "Tandemomain.h"
#include "WindowIcon.h"

int RunTandemo(int Argc, char* Argv[], const std::function<void()>& BeforeWindow)
{
    QApplication Application(Argc, Argv);
    QApplication::setWindowIcon(WindowIcon());
    if (BeforeWindow)
        BeforeWindow();

    TForm1 Window;
    Form1 = &Window;
    Window.show();
    QApplication::exec();
    Form1 = nullptr;
    return 0;
}
