// SPDX-License-Identifier: MIT

// The window while it waits for the audio library: stream calls run on the
// library thread, and the window's own thread keeps its event loop going,
// so the window paints, the clock ticks and Close works. As during a modal
// box, no other input reaches the window meanwhile: a second Test or a list
// change cannot start in the middle of a press.

#include <cstdio>
#include <cstdlib>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>

#include "Tandemomain/Tandemomain.h"
#include "library/Interruption.h"

using namespace tandemo;

namespace {

bool IsUserInput(QEvent::Type Type)
{
    switch (Type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// Lets user input reach only the Close button while it lives.
class TOnlyClose : public QObject {
public:
    explicit TOnlyClose(QObject* CloseButton) : Close(CloseButton)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TOnlyClose() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Input reaches the window system's window first, and from there
        // the widget it is for: only widgets are refused it.
        return IsUserInput(Event->type()) && Watched != Close && Watched->isWidgetType();
    }

private:
    QObject* Close;
};

} // namespace

void TForm1::KeepWindowAlive()
{
    // Nested waits share the one filter.
    const bool Outermost = !Waiting;
    Waiting = true;
    {
        const TOnlyClose Gate(Button1);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (Outermost)
        Waiting = false;
}

// Closing the window in the middle of a library call, or while a call that
// never returned holds the library, ends the program at once: the press
// cannot be unwound while the call runs, and a stuck call must neither keep
// the process alive nor be waited for on the way out.
void TForm1::closeEvent(QCloseEvent* Event)
{
    if (Waiting || Library.Busy()) {
        std::fflush(nullptr);
        // Closed by a signal: the status says which, as a shell reports it.
        const int Signal = tandemo::InterruptingSignal();
        std::_Exit(Signal != 0 ? tandemo::InterruptedExitCode(Signal) : 0);
    }
    QWidget::closeEvent(Event);
}
