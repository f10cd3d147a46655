#pragma once
// @short The text box control of the default About dialog; nothing creates a window for it.

#include <QString>
#include <QWidget>

class CMdcText : public QWidget
{
    Q_OBJECT
public:
    explicit CMdcText(QWidget* parent = nullptr);

    bool Create(const QString& windowName, const QRect& rect, QWidget* parent, int id);
};
