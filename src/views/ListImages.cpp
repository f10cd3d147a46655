/*
 * Loads the message list's images from resources. Horizontal strips are cut into equal-width
 * pieces, and single pictures are loaded whole. Each call reads the resources again and returns
 * new lists.
 */
#include "views/ListImages.h"

namespace {
// Piece i starts at i × width and takes the strip's full height. For example, header piece 2
// covers x = 24 to 35.
QList<QPixmap> CutStrip(const QString& path, int width, int count)
{
    const QPixmap strip(path);
    QList<QPixmap> images;
    for (int i = 0; i < count; ++i)
        images.append(strip.copy(i * width, 0, width, strip.height()));
    return images;
}
}

QList<QIcon> ListToolbarImages()
{
    QList<QIcon> icons;
    for (const QPixmap& p : CutStrip(QStringLiteral(":/viewlist/toolbar208.svg"), 16, 8))
        icons.append(QIcon(p));
    return icons;
}

QList<QPixmap> ListHeaderImages()
{
    return CutStrip(QStringLiteral(":/viewlist/header160.svg"), 12, 4);
}

QList<QIcon> ListCellImages()
{
    QList<QIcon> icons;
    for (const QPixmap& p : CutStrip(QStringLiteral(":/viewlist/cell161.svg"), 16, 6))
        icons.append(QIcon(p));
    // These icons follow the six strip pieces, so they occupy indices 6 to 11. Picture 166 appears
    // twice, at indices 9 and 11.
    for (int id : {168, 167, 165, 166, 169, 166})
        icons.append(QIcon(QPixmap(QStringLiteral(":/viewlist/icon%1.svg").arg(id))));
    return icons;
}

QPixmap CardBitmap(bool selected)
{
    return QPixmap(selected ? QStringLiteral(":/viewlist/card218.svg") : QStringLiteral(":/viewlist/card217.svg"));
}

QString BusyAnimationPath()
{
    return QStringLiteral(":/viewlist/busy222.gif");
}
