#pragma once
// @short The caption bar over a pane: an icon and a centred bold text on the panes' light blue.

#include <QIcon>
#include <QWidget>

class CPaneCaption : public QWidget
{
    Q_OBJECT
public:
    /// Control id of every pane's caption bar.
    static constexpr int kControlId = 300;

    explicit CPaneCaption(QWidget* parent = nullptr);

    void SetCaption(const QString& text, const QIcon& icon = QIcon());
    QString Text() const { return m_text; }
    QIcon Icon() const { return m_icon; }

    /// Border and face colour of the panes' caption bars.
    static QColor FaceColour() { return QColor(213, 228, 242); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QIcon m_icon;
};
