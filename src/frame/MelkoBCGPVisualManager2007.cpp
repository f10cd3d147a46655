/*
 * Decides how each bar's background is painted from four registered bar widgets. Three of them are
 * left to the caller's ordinary painting. Every other bar gets the banner, and the main toolbar
 * gets a light-blue fill beneath it. The banner images are loaded once and laid out for each bar's
 * size. A separate style sheet colours the rest of the frame.
 */
#include "frame/MelkoBCGPVisualManager2007.h"

#include "frame/BannerLayout.h"
#include "frame/FrameColors.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

// All four start null, so until the setters run, every bar is treated as a banner bar.
const QWidget* CMelkoBCGPVisualManager2007::s_menuBar = nullptr;
const QWidget* CMelkoBCGPVisualManager2007::s_statusBar = nullptr;
const QWidget* CMelkoBCGPVisualManager2007::s_listToolBar = nullptr;
const QWidget* CMelkoBCGPVisualManager2007::s_mainToolBar = nullptr;

bool CMelkoBCGPVisualManager2007::OnFillBarBackground(QPainter& painter, const QWidget* bar, QRect clientRect)
{
    if (bar && (bar == s_menuBar || bar == s_listToolBar || bar == s_statusBar))
        return false;

    // With no bar, the size comes from clientRect. The clip keeps the banner inside the bar.
    const QRect client(0, 0, bar ? bar->width() : clientRect.width(), bar ? bar->height() : clientRect.height());
    painter.save();
    painter.setClipRect(client);
    if (bar && bar == s_mainToolBar)
        painter.fillRect(clientRect, kToolbarBlue);

    // Both images are loaded on the first call and kept for the program's life. If either is
    // missing, only the fill is drawn, yet true is still returned, so the caller paints nothing
    // more.
    static const QPixmap right(QStringLiteral(":/images/banner-202.png"));
    static const QPixmap left(QStringLiteral(":/images/banner-203.png"));
    if (!right.isNull() && !left.isNull()) {
        const BannerLayout layout = ComputeBannerLayout(client.size(), right.size(), left.size());
        if (!layout.right.isEmpty())
            painter.drawPixmap(layout.right.topLeft(), right);
        // The middle and left parts both stretch the same source rectangle of the left image into
        // their target rectangles, while the right image is drawn at its natural size.
        if (!layout.middle.isEmpty())
            painter.drawPixmap(layout.middle, left, layout.source);
        if (!layout.left.isEmpty())
            painter.drawPixmap(layout.left, left, layout.source);
    }
    // Restoring drops the clip and any other painter state set here, before the caller goes on
    // painting.
    painter.restore();
    return true;
}

QString CMelkoBCGPVisualManager2007::StyleSheet()
{
    // The QToolBar#Standard rules reach only a toolbar whose object name is "Standard".
    return QStringLiteral(R"(
QMainWindow { background: #bfdbff; }
QMenuBar {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e4efff, stop:0.5 #d5e6fb, stop:1 #c2d9f7);
    border-bottom: 1px solid #9ebfe6;
    color: #15428b;
    padding: 1px 2px;
}
QMenuBar::item { background: transparent; padding: 3px 9px; border-radius: 3px; }
QMenuBar::item:selected {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff5cc, stop:0.45 #ffe8a6, stop:0.5 #ffd86b, stop:1 #ffe69e);
    border: 1px solid #dbb54d;
}
QMenuBar::item:pressed { background: #fbd58a; border: 1px solid #c2962b; }
QMenu { background: #fafafa; border: 1px solid #869ab9; color: #000000; padding: 2px; }
QMenu::item { padding: 4px 24px 4px 26px; border-radius: 2px; }
QMenu::item:selected { background: #ffe7a2; border: 1px solid #e2b33f; color: #000000; }
QMenu::indicator { width: 14px; height: 14px; left: 6px; }
QToolBar#Standard { border: none; spacing: 2px; }
QToolBar#Standard QToolButton { background: transparent; border: 1px solid transparent; border-radius: 3px; padding: 1px; }
QToolBar#Standard QToolButton:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fffbe6, stop:0.45 #ffe9a8, stop:0.5 #ffd86b, stop:1 #ffe9a3);
    border: 1px solid #dbb54d;
}
QToolBar#Standard QToolButton:pressed { background: #fbc46b; border: 1px solid #c2962b; }
QStatusBar {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #d6e6fb, stop:0.4 #c6dbf6, stop:1 #a9c8f0);
    border-top: 1px solid #86a6d6;
    color: #15428b;
    min-height: 20px;
}
QSplitter::handle { background: #bfdbff; }
QSplitter::handle:horizontal { width: 5px; }
QSplitter::handle:vertical { height: 5px; }
)");
}
