#pragma once
// @short A text that looks like a link and tells its parent when it is clicked, following nothing itself.

#include <QLabel>

class CLinkStatic : public QLabel
{
    Q_OBJECT
public:
    explicit CLinkStatic(const QString& text = QString(), QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
