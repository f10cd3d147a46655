/*
 * A frameless popup that shows a card's full text beside it when the text does not fit or spans
 * several lines. Show places the popup, grabs the mouse and records the hover area. The first move
 * outside that area, any press or any key hides the tip and reposts the event to the widget under
 * the cursor or to the parent. A left press that follows the previous one quickly enough is turned
 * into a double-click.
 */
#include "views/TitleTip.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

QSize MeasureTitleTip(const QString& shown, const QFontMetrics& metrics)
{
    const int lines = static_cast<int>(shown.count(QLatin1Char('\n')));
    if (lines == 0)
        return metrics.size(Qt::TextSingleLine, shown);
    qsizetype longest = 0;
    qsizetype start = 0;
    // Only pieces that end in a line feed are measured, and each next piece is taken to start two
    // characters past the feed. Example: " a\nbc " has one feed at 2, which gives a piece of
    // length 3, so the size is 15 by 15.
    for (qsizetype lf = shown.indexOf(QLatin1Char('\n')); lf >= 0; lf = shown.indexOf(QLatin1Char('\n'), lf + 1)) {
        if (lf >= start)
            longest = qMax(longest, lf - start + 1);
        start = lf + 2;
    }
    return QSize(5 * static_cast<int>(longest), 15 * lines);
}

CTitleTip::CTitleTip()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_dwDblClickMsecs(static_cast<quint32>(QGuiApplication::styleHints()->mouseDoubleClickInterval()))
{
    setObjectName(QStringLiteral("ZTitleTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
}

CTitleTip::~CTitleTip() = default;

bool CTitleTip::Create(QWidget* parent)
{
    if (m_bCreated)
        return true;
    m_pParent = parent;
    m_bCreated = true;
    return true;
}

void CTitleTip::Show(QRect rect, const QString& text, int xoffset, const QRect* hover, const QFont* font,
                     QColor textColour, QColor backColour)
{
    if (!m_bCreated)
        Create(m_pParent);
    // Nothing is shown for an empty card, a tip already up, or a parent that is gone, since the
    // QPointer reads null once the parent is deleted.
    if (rect.isEmpty() || isVisible() || !m_pParent)
        return;
    QRect hoverRect = hover ? *hover : rect;
    hoverRect.adjust(0, 0, 1, 1);
    const QPoint parentToScreen = m_pParent->mapToGlobal(QPoint(0, 0));
    if (!QApplication::focusWidget())
        return;
    const QRect screenRect = rect.translated(parentToScreen);

    // Each ';' in the text becomes a line break, and a space pads each end.
    m_strShown = QLatin1Char(' ') + text + QLatin1Char(' ');
    m_strShown.replace(QLatin1Char(';'), QLatin1Char('\n'));
    setFont(font ? *font : m_pParent->font());
    const QSize size = MeasureTitleTip(m_strShown, fontMetrics());
    const QRect tipRect(screenRect.left() + 20, screenRect.top() + 20, size.width() + xoffset, size.height());
    const bool lines = m_strShown.contains(QLatin1Char('\n'));
    // The tip is shown only when it would reach past the card's right edge less xoffset, or when
    // the text has several lines.
    if (!(tipRect.right() > screenRect.right() - xoffset || lines))
        return;
    // The hover area is kept in the tip's own coordinates.
    m_rectHover = hoverRect.translated(parentToScreen - tipRect.topLeft());
    m_textColour = textColour;
    m_backColour = backColour;
    setGeometry(tipRect);
    show();
    raise();
    // Grabbing the mouse sends moves outside the tip to the tip itself, so mouseMoveEvent can see
    // the cursor leave.
    grabMouse();
}

void CTitleTip::Hide()
{
    if (!m_bCreated)
        return;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    hide();
}

bool CTitleTip::DestroyWindow()
{
    m_bCreated = false;
    Hide();
    return true;
}

void CTitleTip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_backColour.isValid() ? m_backColour : palette().color(QPalette::ToolTipBase));
    p.setPen(m_textColour.isValid() ? m_textColour : palette().color(QPalette::ToolTipText));
    p.drawText(rect(), Qt::TextWordWrap, m_strShown);
}

void CTitleTip::mouseMoveEvent(QMouseEvent* event)
{
    if (m_rectHover.contains(event->position().toPoint()))
        return;
    Hide();
    ForwardMouse(event, QEvent::MouseMove);
}

void CTitleTip::mousePressEvent(QMouseEvent* event)
{
    QEvent::Type type = QEvent::MouseButtonPress;
    if (event->button() == Qt::LeftButton) {
        const quint32 now = static_cast<quint32>(QDateTime::currentMSecsSinceEpoch());
        // Unsigned 32-bit subtraction keeps the gap right even though the millisecond clock is
        // truncated to 32 bits.
        if (now - m_dwLastLButtonDown <= m_dwDblClickMsecs)
            type = QEvent::MouseButtonDblClick;
        m_dwLastLButtonDown = now;
    }
    Hide();
    ForwardMouse(event, type);
}

void CTitleTip::keyPressEvent(QKeyEvent* event)
{
    Hide();
    if (m_pParent)
        QCoreApplication::postEvent(m_pParent, new QKeyEvent(event->type(), event->key(), event->modifiers(),
                                                              event->text(), event->isAutoRepeat()));
}

void CTitleTip::ForwardMouse(QMouseEvent* event, QEvent::Type type)
{
    const QPointF global = event->globalPosition();
    QWidget* target = QApplication::widgetAt(global.toPoint());
    if (!target || target == this)
        target = m_pParent;
    if (!target)
        return;
    const QPointF local = target->mapFromGlobal(global);
    QCoreApplication::postEvent(target, new QMouseEvent(type, local, global, event->button(), event->buttons(),
                                                        event->modifiers()));
}
