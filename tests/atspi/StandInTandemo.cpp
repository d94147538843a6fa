// SPDX-License-Identifier: MIT

// Tandemo as it starts, over the stand-in audio library: one host API with
// duplex devices, whose streams run and move the clock, so that a test
// outside the process can drive a whole Test through the window.

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "fakepa/FakePortAudio.h"
#include "app/Startup.h"

namespace {

// What a desktop's window manager does for the keyboard and the test's
// virtual display has none to do: a window that comes up gets the keyboard,
// and when a message box goes, the window it belongs to gets it back.
class TKeyboardFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        auto* Widget = qobject_cast<QWidget*>(Watched);
        if (Widget == nullptr || !Widget->isWindow())
            return false;
        if (Event->type() == QEvent::Show)
            Widget->activateWindow();
        else if (Event->type() == QEvent::Hide && Widget->parentWidget() != nullptr)
            Widget->parentWidget()->window()->activateWindow();
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    FakePa::Reset(FakePa::OneHostApi("ALSA", {{"hw:0", 0, 2, 2}, {"default", 0, 2, 2}}));
    return RunTandemo(argc, argv, [] { qApp->installEventFilter(new TKeyboardFocus(qApp)); });
}
