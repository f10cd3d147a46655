#pragma once
// @short A static text that tells its parent when it is clicked (a label that acts for the choice beside it).

#include <QLabel>

class CNotifyStatic : public QLabel
{
    Q_OBJECT
public:
    explicit CNotifyStatic(const QString& text = QString(), QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
