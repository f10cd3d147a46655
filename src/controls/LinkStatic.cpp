/*
 * Shows a label as a link with a pointing cursor, a fixed colour and an underline, and emits
 * clicked() on a left-button release inside it or on Return, Enter or Space.
 */
#include "controls/LinkStatic.h"

#include <QKeyEvent>
#include <QMouseEvent>

CLinkStatic::CLinkStatic(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    // Tab focus is what lets keyPressEvent receive the activation keys.
    setFocusPolicy(Qt::TabFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 238));
    setPalette(pal);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the label means the press was dragged off it, so no click is sent.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}

void CLinkStatic::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}
