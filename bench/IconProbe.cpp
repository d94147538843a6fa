// SPDX-License-Identifier: MIT

// The window icon's own cost in a fresh process, the two ways the program
// can make it: read from the six-image .ico (`icon_probe ico`) or as the
// program does outside Windows (`icon_probe images`). Prints, in
// nanoseconds, the time to make the icon, which is all the offscreen
// platform ever spends on it before the first show, and the time to then
// draw it at every size it offers, which is what X11 adds when it maps the
// window:
//     shown_ns=<CLOCK_MONOTONIC> make_ns=<ns> every_size_ns=<ns>

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstring>

#include "bench/StartupProbe.h"
#include "app/WindowIcon.h"

int main(int argc, char* argv[])
{
    const bool FromIco = argc > 1 && std::strcmp(argv[1], "ico") == 0;
    QGuiApplication Application(argc, argv);

    const long long Start = MonotonicNs();
    const QIcon Icon = FromIco ? QIcon(QStringLiteral(":/forms/tandemo.ico")) : WindowIcon();
    const long long Made = MonotonicNs();
    for (const QSize& Size : Icon.availableSizes())
        if (Icon.pixmap(Size, 1.0).isNull())
            return 1;
    const long long Drawn = MonotonicNs();

    std::printf("shown_ns=%lld make_ns=%lld every_size_ns=%lld\n", Drawn, Made - Start,
                Drawn - Made);
    return 0;
}
