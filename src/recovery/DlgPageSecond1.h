#pragma once
// @short An empty wizard page of the recovery flow.

#include <QWizardPage>

class CDlgPageSecond1 : public QWizardPage
{
    Q_OBJECT
public:
    explicit CDlgPageSecond1(QWidget* parent = nullptr);
};
