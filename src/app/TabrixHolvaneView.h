#pragma once
// @short The document template's view: draws nothing; the main frame shows its own panes instead.

#include <QWidget>

class CTabrixHolvaneView : public QWidget
{
    Q_OBJECT
public:
    explicit CTabrixHolvaneView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
