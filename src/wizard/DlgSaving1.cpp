/*
 * Save-wizard page with two radio options for the output family; its texts come from
 * savewizard::OutputFamilyTexts. On Next the first option gives 1 and the second gives 0. That
 * value goes into the page, the sheet's SaveChoices and the sheet's m_outputFamily. The later
 * pages read it for their texts and for the output kind.
 */
#include "wizard/DlgSaving1.h"

#include "wizard/MelkoPropSheet.h"
#include "wizard/SaveWizardRules.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRadioButton>

CDlgSaving1::CDlgSaving1(QWidget* parent)
    : CSavingPage(QSize(397, 163), parent)
{
    setObjectName(QStringLiteral("CDlgSaving1"));
    const savewizard::PageTexts texts = savewizard::OutputFamilyTexts();
    m_heading = AddText(7, 7, 383, 16, texts.heading, true);
    m_option1 = new QRadioButton(texts.option1, this);
    m_option1->setGeometry(Units().Rect(25, 36, 250, 12));
    m_help1 = AddText(40, 50, 345, 22, texts.help1, false);
    m_option2 = new QRadioButton(texts.option2, this);
    m_option2->setGeometry(Units().Rect(25, 80, 250, 12));
    m_help2 = AddText(40, 94, 345, 22, texts.help2, false);
    for (QRadioButton* option : {m_option1, m_option2})
        option->setFont(BoldFont());
    // The first option starts checked, so Next with no change records family 1.
    m_option1->setChecked(true);
}

void CDlgSaving1::OnSetActive()
{
    Sheet()->setWindowTitle(savewizard::PageCaption(savewizard::kOutputFamilyPage));
    // Cancel is enabled again each time this page becomes active. The button is used only when the
    // sheet has one.
    if (QAbstractButton* cancel = Sheet()->button(QWizard::CancelButton))
        cancel->setEnabled(true);
}

bool CDlgSaving1::validatePage()
{
    m_outputFamily = m_option1->isChecked() ? 1 : 0;
    Sheet()->SaveChoices().outputFamily = m_outputFamily;
    Sheet()->m_outputFamily = m_outputFamily;
    // The page is always left, since one option is always checked.
    return true;
}
