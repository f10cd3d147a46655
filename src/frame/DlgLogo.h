#pragma once
// @short The logo window the frame creates with itself; every resize of the frame shrinks it to nothing.

#include <QWidget>

class CDlgLogo : public QWidget
{
    Q_OBJECT
public:
    explicit CDlgLogo(QWidget* parent = nullptr);
};
