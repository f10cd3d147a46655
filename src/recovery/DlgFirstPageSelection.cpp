/*
 * A wizard page that offers recovery modes as radio buttons, each with a green hint and a Help
 * link; the rebuild choice is built but hidden. Widgets get object names like "Static<id>" and
 * "Link<id>", which Static and Link look up. SetSheet ties the page to its QWizard, so each time
 * the page becomes current OnSetActive resets its buttons and caption. OnWizardFinish turns the
 * checked radio into m_recoveryMode.
 */
#include "recovery/DlgFirstPageSelection.h"

#include "controls/LinkStatic.h"
#include "controls/NotifyStatic.h"
#include "recovery/RecoveryLook.h"

#include <QLabel>
#include <QRadioButton>
#include <QWizard>

using namespace recoverylook;

namespace {
const QColor kHeadingBlue(0, 0, 255);
const QColor kAutomaticRed(255, 0, 0);

// For example, ("Link", 1073) gives "Link1073", the name that Link(1073) finds.
void Name(QWidget* widget, const char* kind, int id)
{
    widget->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(id));
}
} // namespace

CDlgFirstPageSelection::CDlgFirstPageSelection(QWidget* parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("CDlgFirstPageSelection"));
    ApplyDialogLook(this, kPageColor);
    const CDialogUnits du(font());
    setMinimumSize(du.Size(430, 198));

    Name(AddStatic(this, du, {7, 7, 416, 10},
                   QStringLiteral("Select a recovery mode to recover user mailbox from corrupted .EDB database."), kHeadingBlue),
         "Static", 1067);
    // m_links index 0 is the modes help, 3 is automatic, 2 is advance scan and 1 is rebuild, as
    // the connects below wire them.
    m_links[0] = AddLink(this, du, {7, 21, 250, 10}, QStringLiteral("To know more about the recovery modes please click here"));
    Name(m_links[0], "Link", 1073);

    // This radio has no text of its own; its label is a separate clickable CNotifyStatic coloured
    // red, and clicking it selects the radio through OnAutoModeLabel.
    m_automatic = new QRadioButton(this);
    Name(m_automatic, "Radio", 1058);
    m_automatic->setGeometry(du.Rect(14, 40, 11, 10));
    m_automaticLabel = new CNotifyStatic(QStringLiteral("1. Automatic analyze and recover (Recommended) "), this);
    Name(m_automaticLabel, "Static", 1083);
    m_automaticLabel->setGeometry(du.Rect(26, 40, 250, 10));
    SetTextColor(m_automaticLabel, kAutomaticRed);
    m_links[3] = AddLink(this, du, {390, 40, 30, 10}, QStringLiteral("Help"));
    Name(m_links[3], "Link", 1070);
    Name(AddStatic(this, du, {26, 54, 394, 20},
                   QStringLiteral("Select this mode to extract user mailboxes from corrupted .EDB database and save the recovered items to Outlook .PST file. This mode is fast than other modes."),
                   kHintGreen),
         "Static", 1074);

    m_advanceScan = new QRadioButton(QStringLiteral("2. Advance Scan (This mode is slow)  "), this);
    Name(m_advanceScan, "Radio", 1060);
    m_advanceScan->setGeometry(du.Rect(14, 84, 250, 10));
    m_links[2] = AddLink(this, du, {390, 84, 30, 10}, QStringLiteral("Help"));
    Name(m_links[2], "Link", 1071);
    Name(AddStatic(this, du, {26, 98, 394, 30},
                   QStringLiteral("Select this mode to extract user mailboxes from severely corrupt .EDB database and save the items in Outlook .PST file. Use this mode if Automatic analyze and recover fails to extract the required user mailboxes from the corrupted exchange .EDB database."),
                   kHintGreen),
         "Static", 1075);

    m_rebuild = new QRadioButton(QStringLiteral("3. Rebuild corrupted database"), this);
    Name(m_rebuild, "Radio", 1059);
    m_rebuild->setGeometry(du.Rect(14, 138, 250, 10));
    m_links[1] = AddLink(this, du, {390, 138, 30, 10}, QStringLiteral("Help"));
    Name(m_links[1], "Link", 1072);
    Name(AddStatic(this, du, {26, 152, 394, 20},
                   QStringLiteral("Select this mode to rebuild the corrupted .EDB database to new working .EDB database. The new .EDB database is easy to mount with MS Exchange Server."),
                   kHintGreen),
         "Static", 1076);
    // The rebuild radio, its Help link and its hint (found by the name given above) are hidden, so
    // the user cannot pick rebuild, though OnWizardFinish still reads it.
    m_rebuild->hide();
    m_links[1]->hide();
    Static(1076)->hide();

    connect(m_automaticLabel, &CNotifyStatic::clicked, this, &CDlgFirstPageSelection::OnAutoModeLabel);
    connect(m_links[0], &CLinkStatic::clicked, this, &CDlgFirstPageSelection::OnModesHelpLink);
    connect(m_links[3], &CLinkStatic::clicked, this, &CDlgFirstPageSelection::OnAutoModeHelpLink);
    connect(m_links[2], &CLinkStatic::clicked, this, &CDlgFirstPageSelection::OnAdvanceScanHelpLink);
    connect(m_links[1], &CLinkStatic::clicked, this, &CDlgFirstPageSelection::OnRebuildHelpLink);

    // OnInitDialog.
    m_advanceScan->setChecked(false);
    // The radios share a parent, so Qt's auto-exclusivity unchecks the others when one is checked;
    // automatic is checked last, so it is the first choice shown.
    m_rebuild->setChecked(false);
    m_automatic->setChecked(true);
    for (QWidget* bold : {static_cast<QWidget*>(Static(1067)), static_cast<QWidget*>(m_automatic),
                          static_cast<QWidget*>(m_rebuild), static_cast<QWidget*>(m_advanceScan),
                          static_cast<QWidget*>(m_automaticLabel)})
        SetBold(bold);
    // Lets the wizard offer Finish on this page even when pages follow it.
    setFinalPage(true);
}

// findChild searches all descendants by object name and gives null when none matches, for example
// for an id never named.
CLinkStatic* CDlgFirstPageSelection::Link(int id) const
{
    return findChild<CLinkStatic*>(QStringLiteral("Link%1").arg(id));
}

QLabel* CDlgFirstPageSelection::Static(int id) const
{
    return findChild<QLabel*>(QStringLiteral("Static%1").arg(id));
}

void CDlgFirstPageSelection::SetSheet(QWizard* sheet)
{
    // A null sheet is stored as well, which makes the handler below do nothing.
    m_sheet = sheet;
    if (!sheet)
        return;
    sheet->setWindowTitle(QString::fromLatin1(kSheetCaption));
    // currentIdChanged fires on any page change, so the handler checks that this page is the
    // current one; the connection ends when the page is destroyed.
    connect(sheet, &QWizard::currentIdChanged, this, [this] {
        if (m_sheet && m_sheet->currentPage() == this)
            OnSetActive();
    });
}

void CDlgFirstPageSelection::OnSetActive()
{
    // Back and Finish: the page is the sheet's last, whatever follows it.
    m_wizardButtons = kWizardButtons;
    setFinalPage(true);
    if (m_sheet)
        m_sheet->setWindowTitle(QString::fromLatin1(kSheetCaption));
}

bool CDlgFirstPageSelection::OnWizardFinish()
{
    // The checks run in order, so a later checked radio overrides an earlier one; with none
    // checked, m_recoveryMode keeps its value. It always returns true, so Finish is never refused.
    if (m_automatic->isChecked())
        m_recoveryMode = kAutomatic;
    if (m_rebuild->isChecked())
        m_recoveryMode = kRebuild;
    if (m_advanceScan->isChecked())
        m_recoveryMode = kAdvanceScan;
    return true;
}

// The other radios are unchecked explicitly as well, leaving automatic the only choice.
void CDlgFirstPageSelection::OnAutoModeLabel()
{
    m_automatic->setChecked(true);
    m_rebuild->setChecked(false);
    m_advanceScan->setChecked(false);
}

void CDlgFirstPageSelection::OnModesHelpLink()
{
    // Each help handler differs only in the key it passes to SendHelpLink.
    SendHelpLink(kModesHelpLink);
}

void CDlgFirstPageSelection::OnAutoModeHelpLink()
{
    SendHelpLink(kAutoModeHelpLink);
}

void CDlgFirstPageSelection::OnAdvanceScanHelpLink()
{
    SendHelpLink(kAdvanceScanHelpLink);
}

void CDlgFirstPageSelection::OnRebuildHelpLink()
{
    SendHelpLink(kRebuildHelpLink);
}
