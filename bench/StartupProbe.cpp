#include "StartupProbe.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <cstdio>
#include <ctime>

namespace {

class TExposeWatch : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Seen || Event->type() != QEvent::Expose)
            return false;
        auto* Window = qobject_cast<QWindow*>(Watched);
        if (Window == nullptr || !Window->isExposed())
            return false;
        Seen = true;
        timespec Now{};
        clock_gettime(CLOCK_MONOTONIC, &Now);
        rusage Usage{};
        getrusage(RUSAGE_SELF, &Usage);
        std::printf("exposed_ns=%lld maxrss_kb=%ld\n",
                    static_cast<long long>(Now.tv_sec) * 1000000000LL + Now.tv_nsec,
                    Usage.ru_maxrss);
        std::fflush(stdout);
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
