#pragma once
// @short The message list's drawn images: toolbar strip 208, header strip 160, cell images 161 and 165-169,
// card bitmaps 217 and 218, busy animation 222.

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

/// The eight 16-pixel images of the list toolbar strip (bitmap 208).
QList<QIcon> ListToolbarImages();

/// The header image list (bitmap 160): 0 a page, 1 an exclamation mark, 2 a paper clip, 3 a flag.
QList<QPixmap> ListHeaderImages();

/// The cell image list: images 0-5 of bitmap 161, then icons 168, 167, 165, 166, 169, 166.
QList<QIcon> ListCellImages();

/// A card of the card grid: bitmap 218 when selected, else 217 (259 x 175 pixels).
QPixmap CardBitmap(bool selected);

/// Resource path of the busy animation (AVI 222 in the original numbering).
QString BusyAnimationPath();
