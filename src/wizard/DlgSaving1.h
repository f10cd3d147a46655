#pragma once
// @short Save wizard page 0: save in Outlook or in Outlook Express.

#include "wizard/SavingPage.h"

class QRadioButton;

class CDlgSaving1 : public CSavingPage
{
    Q_OBJECT
public:
    explicit CDlgSaving1(QWidget* parent = nullptr);

    void OnSetActive() override;
    /// Next: the chosen family goes into the page, the application's choices and the sheet.
    bool validatePage() override;

    QRadioButton* Option1() const { return m_option1; }
    QRadioButton* Option2() const { return m_option2; }

    quint8 m_outputFamily = 1;

private:
    QRadioButton* m_option1 = nullptr;
    QRadioButton* m_option2 = nullptr;
};
