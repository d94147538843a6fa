// SPDX-License-Identifier: MIT

#include "app/Startup.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "library/Interruption.h"
#include "library/LibraryChatter.h"
#include "library/LibraryThread.h"
#include "run/StreamRun.h"
#include "Tandemomain/Tandemomain.h"
#include "app/WindowIcon.h"

namespace {

// Qt's messages while the application object connects to the display.
struct THeldMessage {
    QtMsgType Type;
    std::string Category;
    QString Text;
};
std::vector<THeldMessage> HeldMessages;

// A platform that cannot start makes Qt warn, then end the program with an
// abort and advice to reinstall it. Held instead: the fatal message becomes
// one line that says what failed, and exit status 2, as for any other
// start the program cannot make.
void HoldStartupMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    if (Type != QtFatalMsg) {
        HeldMessages.push_back({Type, Context.category != nullptr ? Context.category : "", Text});
        return;
    }
    QString Reason;
    // The platform's first complaint names the cause ("could not connect to
    // display :1"); those after it are its consequences.
    for (const THeldMessage& Held : HeldMessages)
        if (Reason.isEmpty() && Held.Category.rfind("qt.qpa", 0) == 0)
            Reason = Held.Text;
    if (Reason.isEmpty())
        Reason = Text.section(QLatin1Char('\n'), 0, 0);
    // To the real standard error: the audio libraries' may be held.
    const std::string Line =
        "tandemo: the window cannot open: " + Reason.trimmed().toLocal8Bit().toStdString() +
        "; without a display use tandemo --list, tandemo --check or "
        "tandemo --help\n";
#ifdef _WIN32
    std::fputs(Line.c_str(), stderr);
    std::fflush(stderr);
#else
    (void)!write(tandemo::RealStandardError(), Line.data(), Line.size());
#endif
    std::_Exit(2);
}

} // namespace

int RunTandemo(int Argc, char* Argv[], const std::function<void()>& BeforeWindow)
{
    const QtMessageHandler Previous = qInstallMessageHandler(HoldStartupMessage);
    QApplication Application(Argc, Argv);
    qInstallMessageHandler(Previous);
    // The platform started: what it said on the way goes out as usual.
    for (const THeldMessage& Held : HeldMessages) {
        const QMessageLogContext Context(nullptr, 0, nullptr, Held.Category.c_str());
        if (Previous != nullptr)
            Previous(Held.Type, Context, Held.Text);
        else
            qt_message_output(Held.Type, Context, Held.Text);
    }
    HeldMessages.clear();
    QApplication::setWindowIcon(WindowIcon());
    if (BeforeWindow)
        BeforeWindow();

    TForm1 Window;
    Form1 = &Window;
    // SIGTERM, SIGINT and SIGHUP close the window as its Close button
    // does, a Test in progress included; a second one ends the process.
    tandemo::CatchInterruptions();
    std::optional<QSocketNotifier> Interruption;
#ifndef _WIN32
    if (tandemo::InterruptionDescriptor() >= 0) {
        Interruption.emplace(tandemo::InterruptionDescriptor(), QSocketNotifier::Read);
        QObject::connect(&*Interruption, &QSocketNotifier::activated, &Window, [&Window] {
            char Byte = 0;
            while (read(tandemo::InterruptionDescriptor(), &Byte, 1) > 0) {
            }
            Window.close();
        });
    }
#endif
    Window.show();
    QApplication::exec();
    // A call stuck in the library, or a stream a run had to leave open,
    // must neither be waited for on the way out nor be stopped by the
    // library's own clean-up: the process ends at once.
    if (tandemo::LibraryMustBeLeft()) {
        std::fflush(nullptr);
        std::_Exit(tandemo::InterruptingSignal() != 0
                       ? tandemo::InterruptedExitCode(tandemo::InterruptingSignal())
                       : 0);
    }
    Form1 = nullptr;
    if (tandemo::InterruptingSignal() != 0)
        return tandemo::InterruptedExitCode(tandemo::InterruptingSignal());
    return 0;
}
