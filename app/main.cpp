// Start-up: the application object with its icon, the one main window, and
// the event loop until that window is closed.

#include <QApplication>

#include "Tandemomain.h"
#include "WindowIcon.h"

int main(int argc, char* argv[])
{
    QApplication Application(argc, argv);
    QApplication::setWindowIcon(WindowIcon());

    TForm1 Window;
    Form1 = &Window;
    Window.show();
    QApplication::exec();
    Form1 = nullptr;
    return 0;
}
