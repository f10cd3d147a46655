/*
 * Reports where a rebuilt database was written, as a link that opens that location, and offers a
 * help link that is passed to the owner window. SetLocation keeps the path and shows it as the
 * link text; the two link clicks go to OnOpenLocation and OnHelpLink.
 */
#include "recovery/DlgRebuildResult.h"

#include "controls/LinkStatic.h"
#include "platform/Shell.h"
#include "recovery/RecoveryLook.h"

#include <QPushButton>

using namespace recoverylook;

CDlgRebuildResult::CDlgRebuildResult(QWidget* owner)
    : QDialog(owner)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("CDlgRebuildResult"));
    setWindowTitle(QStringLiteral("Tabrix EML Viewer"));
    ApplyDialogLook(this);
    const CDialogUnits du(font());
    setFixedSize(du.Size(347, 97));

    AddStatic(this, du, {7, 7, 333, 10},
              QStringLiteral("The new exchange database was successfully rebuild at the following location:"));
    m_locationLink = AddLink(this, du, {7, 22, 333, 20}, QString());
    // Word wrap lets a long path run onto a second line inside the two-line-high link.
    m_locationLink->setWordWrap(true);
    m_helpLink = AddLink(this, du, {7, 50, 333, 10},
                         QStringLiteral("Click here to read the instructions from help file to mount the file in exchange server."));
    QPushButton* ok = AddButton(this, du, {148, 76, 50, 14}, QStringLiteral("OK"));
    ok->setDefault(true);
    connect(m_locationLink, &CLinkStatic::clicked, this, &CDlgRebuildResult::OnOpenLocation);
    connect(m_helpLink, &CLinkStatic::clicked, this, &CDlgRebuildResult::OnHelpLink);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CDlgRebuildResult::SetLocation(const QString& location)
{
    m_location = location;
    m_locationLink->setText(location);
}

void CDlgRebuildResult::OnOpenLocation()
{
    // Opens the stored path, which SetLocation also put into the link text; before SetLocation it
    // is empty.
    ShellOpen(m_location);
}

void CDlgRebuildResult::OnHelpLink()
{
    // With no owner, given neither to the constructor nor through SetOwnerWindow, the click does
    // nothing.
    if (m_owner)
        SendHelpLink(kHelpLinkNumber, m_owner);
}
