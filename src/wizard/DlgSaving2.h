#pragma once
// @short Save wizard page 1: a store or single files of the chosen family.

#include "wizard/SavingPage.h"

class QRadioButton;

class CDlgSaving2 : public CSavingPage
{
    Q_OBJECT
public:
    explicit CDlgSaving2(QWidget* parent = nullptr);

    /// The texts of the family chosen on page 0.
    void OnSetActive() override;
    /// Next: the choice goes into the page, the application's choices and the sheet; the sheet's
    /// page order then passes over page 2 unless the output is a PST store.
    bool validatePage() override;

    QRadioButton* Option1() const { return m_option1; }
    QRadioButton* Option2() const { return m_option2; }

    quint8 m_store = 1;

private:
    QRadioButton* m_option1 = nullptr;
    QRadioButton* m_option2 = nullptr;
};
