#pragma once
// @short An empty document view: it draws nothing.

#include <QWidget>

class CTabrixAttachmentView : public QWidget
{
    Q_OBJECT
public:
    explicit CTabrixAttachmentView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
