// Start-up: the application object with its icon, the one main window, and
// the event loop until that window is closed.

#include <QApplication>
#include <QIcon>

#include "Tandemomain.h"

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(tandemo);
    QApplication Application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/forms/tandemo.ico")));

    TForm1 Window;
    Form1 = &Window;
    Window.show();
    QApplication::exec();
    Form1 = nullptr;
    return 0;
}
