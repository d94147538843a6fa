// The program's own start-up, as app/main.cpp does it, with the first-expose
// probe added before the window is shown.

#include <QApplication>
#include <QIcon>

#include "StartupProbe.h"
#include "Tandemomain.h"

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(tandemo);
    QApplication Application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/forms/tandemo.ico")));
    ReportFirstExpose();

    TForm1 Window;
    Form1 = &Window;
    Window.show();
    QApplication::exec();
    Form1 = nullptr;
    return 0;
}
