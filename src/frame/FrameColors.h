#pragma once
// @short The colours of the program's fixed look.

#include <QColor>
#include <QPalette>
#include <QWidget>

/// Caption bars, dialogs and the progress window: red 213, green 228, blue 242.
inline const QColor kCaptionBlue(213, 228, 242);
/// The main toolbar's fill: red 221, green 233, blue 248.
inline const QColor kToolbarBlue(221, 233, 248);

/// Lays a window, and the texts and controls that take its colours, on the caption blue with black text.
inline void PaintCaptionBlue(QWidget* window)
{
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, kCaptionBlue);
    pal.setColor(QPalette::WindowText, Qt::black);
    window->setPalette(pal);
}
