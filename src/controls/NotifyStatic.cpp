/*
 * A label that emits clicked() when the left button is released inside it; the base handler still
 * runs afterwards.
 */
#include "controls/NotifyStatic.h"

#include <QMouseEvent>

CNotifyStatic::CNotifyStatic(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

void CNotifyStatic::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}
