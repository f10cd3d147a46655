/*
 * Save-wizard page for PST output: a split option from savewizard::SplitOptions and an optional
 * store-name prefix. The checkbox opens or closes the prefix box. On Next an unchecked box clears
 * the prefix; a checked one reads the box and asks savewizard::CheckStorePrefix. A refusal is
 * shown and the wizard stays here. The split index is recorded only when Next succeeds. Both
 * values stay in the page's members.
 */
#include "wizard/DlgSaving2_1.h"

#include "platform/MessageBox.h"
#include "wizard/MelkoPropSheet.h"
#include "wizard/SaveWizardRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

CDlgSaving2_1::CDlgSaving2_1(QWidget* parent)
    : CSavingPage(QSize(397, 163), parent)
{
    setObjectName(QStringLiteral("CDlgSaving2_1"));
    const savewizard::PageTexts texts = savewizard::ManagePstTexts();
    m_heading = AddText(7, 7, 383, 16, texts.heading, true);
    m_splitLabel = AddText(25, 35, 75, 10, QStringLiteral("Split Option : "), true);
    m_split = new QComboBox(this);
    m_split->setGeometry(Units().Rect(105, 32, 140, 14));
    m_split->addItems(savewizard::SplitOptions());
    m_help1 = AddText(25, 52, 360, 26, texts.help1, false);
    m_attach = new QCheckBox(QStringLiteral("Attach prefix to store name "), this);
    m_attach->setGeometry(Units().Rect(25, 84, 250, 12));
    m_attach->setFont(BoldFont());
    m_prefixLabel = AddText(40, 102, 85, 10, QStringLiteral("Store name prefix : "), true);
    m_prefixBox = new QLineEdit(this);
    m_prefixBox->setGeometry(Units().Rect(128, 99, 90, 14));
    m_help2 = AddText(25, 122, 360, 22, texts.help2, false);

    // The page starts with no prefix, a closed prefix box and the first split option.
    m_attach->setChecked(false);
    m_prefixBox->setEnabled(false);
    m_split->setCurrentIndex(0);
    connect(m_attach, &QCheckBox::toggled, this, &CDlgSaving2_1::OnAttachPrefix);
}

void CDlgSaving2_1::OnSetActive()
{
    Sheet()->setWindowTitle(savewizard::PageCaption(savewizard::kManagePstPage));
    // The heading is set again on every activation, and the caption names this page.
    m_heading->setText(savewizard::ManagePstTexts().heading);
}

void CDlgSaving2_1::OnAttachPrefix()
{
    m_prefixBox->setEnabled(m_attach->isChecked());
}

bool CDlgSaving2_1::validatePage()
{
    if (!m_attach->isChecked()) {
        // With the box unchecked, any text left in the closed prefix box is dropped.
        m_prefix.clear();
    } else {
        m_prefix = m_prefixBox->text();
        const QString refusal = savewizard::CheckStorePrefix(m_prefix);
        if (!refusal.isEmpty()) {
            // A non-empty refusal text rejects the prefix; returning false keeps the wizard on
            // this page and leaves m_splitOption as it was.
            AfxMessageBox(refusal, MB_OK, this);
            return false;
        }
    }
    // This is reached only once the prefix is accepted or not wanted.
    m_splitOption = m_split->currentIndex();
    return true;
}
