#pragma once
// @short Save wizard page 2 (PST output only): where the PST is split and the store-name prefix.

#include "wizard/SavingPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class CDlgSaving2_1 : public CSavingPage
{
    Q_OBJECT
public:
    explicit CDlgSaving2_1(QWidget* parent = nullptr);

    void OnSetActive() override;
    /// Next: the prefix checks in their order; a refused prefix keeps the wizard here.
    bool validatePage() override;
    /// The prefix box is open while "Attach prefix to store name " is checked.
    void OnAttachPrefix();

    QComboBox* SplitList() const { return m_split; }
    QCheckBox* AttachPrefix() const { return m_attach; }
    QLineEdit* PrefixBox() const { return m_prefixBox; }
    QLabel* SplitLabel() const { return m_splitLabel; }
    QLabel* PrefixLabel() const { return m_prefixLabel; }

    QString m_prefix;
    /// Written only when the page is left with Next.
    int m_splitOption = 0;

private:
    QLabel* m_splitLabel = nullptr;
    QComboBox* m_split = nullptr;
    QCheckBox* m_attach = nullptr;
    QLabel* m_prefixLabel = nullptr;
    QLineEdit* m_prefixBox = nullptr;
};
