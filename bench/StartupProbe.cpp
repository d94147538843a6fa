// SPDX-License-Identifier: MIT

#include "bench/StartupProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace {

// Filters the application's events until a window is first really exposed, then prints the report
// and ends the event loop, letting every event through.
class TExposeWatch : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Seen || Event->type() != QEvent::Expose)
            return false;
        auto* Window = qobject_cast<QWindow*>(Watched);
        // Expose events also arrive when a window stops being exposed.
        if (Window == nullptr || !Window->isExposed())
            return false;
        Seen = true;
        PrintStartupReport();
        QCoreApplication::exit(0);
        return false;
    }

private:
    bool Seen = false;
};

} // namespace

void ReportFirstExpose()
{
    QCoreApplication::instance()->installEventFilter(new TExposeWatch);
}
