/*
 * Bold caption bar that paints an optional 16-pixel icon and the text, centred as a group, with
 * the text elided at the right.
 */
#include "views/PaneCaption.h"

#include <QPainter>

CPaneCaption::CPaneCaption(QWidget* parent)
    : QWidget(parent)
{
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

void CPaneCaption::SetCaption(const QString& text, const QIcon& icon)
{
    m_text = text;
    m_icon = icon;
    setToolTip(text);
    update();
}

void CPaneCaption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), FaceColour());
    const QFontMetrics fm(font());
    const int iconSize = m_icon.isNull() ? 0 : 16;
    const int gap = iconSize ? 4 : 0;
    // The text width is capped to the room that is left. For a width of 200 with an icon and 100
    // pixels of text, x = (200−120)/2 = 40 and the text starts at 60.
    const int textWidth = qMin(fm.horizontalAdvance(m_text), width() - iconSize - gap - 4);
    int x = qMax(2, (width() - iconSize - gap - textWidth) / 2);
    if (iconSize) {
        m_icon.paint(&p, QRect(x, (height() - iconSize) / 2, iconSize, iconSize));
        x += iconSize + gap;
    }
    p.setPen(Qt::black);
    p.drawText(QRect(x, 0, width() - x - 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(m_text, Qt::ElideRight, width() - x - 2));
}
