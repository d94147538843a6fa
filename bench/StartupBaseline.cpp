// SPDX-License-Identifier: MIT

// The baseline for start-up: the least a Qt Widgets program can do, one
// empty window, with the same first-expose probe.

#include <QApplication>
#include <QWidget>

#include "bench/StartupProbe.h"

int main(int argc, char* argv[])
{
    QApplication Application(argc, argv);
    ReportFirstExpose();

    QWidget Window;
    Window.show();
    return QApplication::exec();
}
