#pragma once
// @short A popup tip beside a card that shows its whole text and hides on the next key, press or move away.

#include <QColor>
#include <QEvent>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class QFontMetrics;

/// The size of the tip's text: with line feeds, 5 pixels a character of the longest piece and 15
/// pixels a line; otherwise the text's extent in the font.
QSize MeasureTitleTip(const QString& shown, const QFontMetrics& metrics);

class CTitleTip : public QWidget {
    Q_OBJECT
public:
    CTitleTip();
    ~CTitleTip() override;

    /// Makes the popup for `parent`; true when it exists.
    bool Create(QWidget* parent);
    /// Shows `text` beside `rect` (parent client coordinates); see the rules in the source.
    void Show(QRect rect, const QString& text, int xoffset, const QRect* hover = nullptr,
              const QFont* font = nullptr, QColor textColour = QColor(), QColor backColour = QColor());
    void Hide();
    bool DestroyWindow();

    bool IsCreated() const { return m_bCreated; }
    QString ShownText() const { return m_strShown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ForwardMouse(QMouseEvent* event, QEvent::Type type);

    QPointer<QWidget> m_pParent;
    QRect m_rectHover;
    quint32 m_dwLastLButtonDown = 0xFFFFFFFFu;
    quint32 m_dwDblClickMsecs;
    bool m_bCreated = false;
    QString m_strShown;
    QColor m_textColour;
    QColor m_backColour;
};
