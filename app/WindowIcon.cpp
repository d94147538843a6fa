// SPDX-License-Identifier: MIT

#include "app/WindowIcon.h"

#ifdef Q_OS_WIN

QIcon WindowIcon()
{
    Q_INIT_RESOURCE(tandemo);
    return QIcon(QStringLiteral(":/forms/tandemo.ico"));
}

#else

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <algorithm>
#include <vector>

namespace {

// The icon at the sizes it was drawn at. A pixmap comes from the smallest
// image at least as large as asked for, scaled down when larger, or else is
// the largest image as it is; each image is read the first time it serves.
// QIcon's own file engine reads every image when the file is added.
class TIconImages final : public QIconEngine {
public:
    TIconImages()
    {
        for (const int Side : {16, 32, 48, 64, 128, 256})
            Images.push_back({Side, QStringLiteral(":/forms/icons/tandemo-%1.png").arg(Side), {}});
    }

    QPixmap pixmap(const QSize& Size, QIcon::Mode /*Mode*/, QIcon::State /*State*/) override
    {
        if (Size.isEmpty())
            return {};
        TImage& Image = Serving(Size);
        if (Image.Pixmap.isNull())
            Image.Pixmap = Read(Image.File);
        if (Image.Pixmap.isNull() || Image.Side <= std::max(Size.width(), Size.height()))
            return Image.Pixmap;
        return Image.Pixmap.scaled(Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override
    {
        const qreal Ratio =
            Painter->device() != nullptr ? Painter->device()->devicePixelRatio() : 1;
        Painter->drawPixmap(Rect, pixmap(Rect.size() * Ratio, Mode, State));
    }

    QSize actualSize(const QSize& Size, QIcon::Mode /*Mode*/, QIcon::State /*State*/) override
    {
        // Square images: the largest square that fits, never larger than drawn.
        const int Side = std::min({Size.width(), Size.height(), Images.back().Side});
        return {Side, Side};
    }

    QList<QSize> availableSizes(QIcon::Mode /*Mode*/, QIcon::State /*State*/) override
    {
        QList<QSize> Sizes;
        for (const TImage& Image : Images)
            Sizes.append(QSize(Image.Side, Image.Side));
        return Sizes;
    }

    QIconEngine* clone() const override { return new TIconImages(*this); }
    QString key() const override { return QStringLiteral("TIconImages"); }

private:
    struct TImage {
        int Side;
        QString File;
        QPixmap Pixmap;
    };
    std::vector<TImage> Images; // by size, smallest first

    // Reads a PNG image with Qt's own reader. Told the format, the reader
    // does not load every image format plug-in to ask which one can read
    // the file, as it does when it has to find the format out.
    static QPixmap Read(const QString& File)
    {
        QImageReader Reader(File, "png");
        Reader.setAutoDetectImageFormat(false);
        return QPixmap::fromImage(Reader.read());
    }

    TImage& Serving(const QSize& Size)
    {
        const int Wanted = std::max(Size.width(), Size.height());
        for (TImage& Image : Images)
            if (Image.Side >= Wanted)
                return Image;
        return Images.back();
    }
};

} // namespace

QIcon WindowIcon()
{
    Q_INIT_RESOURCE(icons);
    return QIcon(new TIconImages);
}

#endif
