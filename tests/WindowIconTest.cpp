// SPDX-License-Identifier: MIT

// The window icon: every size it was drawn at, each pixmap at the size asked
// for (or the largest image when asked for more), and the window carries it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>

#include "app/WindowIcon.h"

namespace {

TEST(WindowIcon, OffersEverySizeItWasDrawnAt)
{
    const QIcon Icon = WindowIcon();
    ASSERT_FALSE(Icon.isNull());
    const QList<QSize> Expected = {{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    // In any order: the .ico on Windows lists its largest image first.
    QList<QSize> Sizes = Icon.availableSizes();
    std::sort(Sizes.begin(), Sizes.end(),
              [](const QSize& A, const QSize& B) { return A.width() < B.width(); });
    EXPECT_EQ(Sizes, Expected);
}

TEST(WindowIcon, EachPixmapHasTheSizeAskedFor)
{
    const QIcon Icon = WindowIcon();
    struct TCase {
        int Asked;
        int Given;
    };
    // Drawn sizes as they are, sizes between them scaled down from the next
    // larger image, and nothing scaled up beyond the largest.
    for (const TCase C : {TCase{16, 16}, TCase{24, 24}, TCase{32, 32}, TCase{48, 48}, TCase{64, 64},
                          TCase{100, 100}, TCase{256, 256}, TCase{512, 256}}) {
        SCOPED_TRACE(C.Asked);
        const QPixmap Pixmap = Icon.pixmap(QSize(C.Asked, C.Asked), 1.0);
        ASSERT_FALSE(Pixmap.isNull());
        EXPECT_EQ(Pixmap.size(), QSize(C.Given, C.Given));
        // Drawn, not blank: some pixel in the middle is opaque.
        const QImage Image = Pixmap.toImage();
        EXPECT_GT(qAlpha(Image.pixel(Image.width() / 2, Image.height() / 2)), 0);
    }
}

TEST(WindowIcon, TheApplicationsWindowsCarryIt)
{
    QApplication::setWindowIcon(WindowIcon());
    QWidget Window;
    Window.show();
    EXPECT_EQ(Window.windowIcon().availableSizes().size(), 6);
    EXPECT_EQ(Window.windowIcon().pixmap(QSize(32, 32), 1.0).size(), QSize(32, 32));
}

} // namespace
