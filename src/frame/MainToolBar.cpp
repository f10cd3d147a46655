/*
 * Sets up the main toolbar with fixed 48 by 58 icons and no moving, floating or context menu. Its
 * background is painted through the visual manager's banner, with the ordinary toolbar painting
 * used only when the manager declines the bar. Static helpers choose the hot image strip for the
 * screen depth and cut single images out of a strip.
 */
#include "frame/MainToolBar.h"

#include "frame/MelkoBCGPVisualManager2007.h"

#include <QPainter>
#include <QPaintEvent>
#include <QStyleOptionToolBar>

CMainToolBar::CMainToolBar(QWidget* parent)
    : QToolBar(parent)
{
    setIconSize(QSize(kImageWidth, kImageHeight));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The banner needs the bar as tall as its right bitmap.
    setMinimumHeight(68);
}

QString CMainToolBar::HotImageResource(int bitsPerPixel)
{
    // At 8 bits per pixel or fewer, the empty string means there are no hot images.
    return bitsPerPixel > 8 ? QStringLiteral(":/images/toolbar-hot-200.png") : QString();
}

QPixmap CMainToolBar::StripImage(const QString& resource, int index)
{
    const QPixmap strip(resource);
    // For example, index 2 needs a strip at least 144 pixels wide and takes columns 96 to 143. A
    // narrower strip, or one that fails to load, gives a null pixmap.
    if (strip.isNull() || (index + 1) * kImageWidth > strip.width())
        return {};
    return strip.copy(index * kImageWidth, 0, kImageWidth, std::min(kImageHeight, strip.height()));
}

void CMainToolBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (CMelkoBCGPVisualManager2007::OnFillBarBackground(painter, this, rect()))
        return;
    // The base paint opens its own painter on this widget, so this one must end first; two active
    // painters on one widget conflict.
    painter.end();
    QToolBar::paintEvent(event);
}
