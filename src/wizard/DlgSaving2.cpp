/*
 * Second save-wizard page, whose labels and options are made empty. Each activation fills them
 * from savewizard::FormatTexts with the family the sheet holds, so they follow the latest choice
 * on page 0. On Next the first option stores 1 and the second stores 0 in the page, the sheet's
 * SaveChoices and the sheet's m_store. The sheet's own page order then decides whether page 2
 * follows.
 */
#include "wizard/DlgSaving2.h"

#include "wizard/MelkoPropSheet.h"
#include "wizard/SaveWizardRules.h"

#include <QLabel>
#include <QRadioButton>

CDlgSaving2::CDlgSaving2(QWidget* parent)
    : CSavingPage(QSize(438, 169), parent)
{
    setObjectName(QStringLiteral("CDlgSaving2"));
    m_heading = AddText(7, 7, 424, 16, QString(), true);
    m_option1 = new QRadioButton(this);
    m_option1->setGeometry(Units().Rect(25, 36, 250, 12));
    m_help1 = AddText(40, 50, 390, 22, QString(), false);
    m_option2 = new QRadioButton(this);
    m_option2->setGeometry(Units().Rect(25, 80, 250, 12));
    m_help2 = AddText(40, 94, 390, 22, QString(), false);
    for (QRadioButton* option : {m_option1, m_option2})
        option->setFont(BoldFont());
    // The first option starts checked, so an unchanged page records store 1.
    m_option1->setChecked(true);
}

void CDlgSaving2::OnSetActive()
{
    Sheet()->setWindowTitle(savewizard::PageCaption(savewizard::kFormatPage));
    const savewizard::PageTexts texts = savewizard::FormatTexts(Sheet()->m_outputFamily);
    m_heading->setText(texts.heading);
    m_help1->setText(texts.help1);
    m_help2->setText(texts.help2);
    m_option1->setText(texts.option1);
    m_option2->setText(texts.option2);
}

bool CDlgSaving2::validatePage()
{
    // Both options are radio buttons in one group, so exactly one of them is checked here.
    m_store = m_option1->isChecked() ? 1 : 0;
    Sheet()->SaveChoices().store = m_store;
    Sheet()->m_store = m_store;
    return true;
}
