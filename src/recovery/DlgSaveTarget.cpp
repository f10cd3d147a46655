/*
 * A dialog that chooses where recovered items are saved: a PST file or an Exchange server. Every
 * edit is created by AddEdit with the object name "Edit<id>", and Edit(id) finds it again by that
 * name, so the ids in kPstEdits and kServerEdits must match those in the constructor. A click on
 * either radio button records the choice in m_saveTarget and enables one group's edits while
 * disabling the other's. Until the first click all edits stay enabled and m_saveTarget stays
 * kNone. OK and Cancel only accept or reject.
 */
#include "recovery/DlgSaveTarget.h"

#include "platform/FileChoosers.h"
#include "recovery/RecoveryLook.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace recoverylook;

namespace {
// The edits of the two groups, by id.
constexpr int kPstEdits[] = {1023, 1025};
// Server name, mailbox, password and domain, in the order they are laid out.
constexpr int kServerEdits[] = {1029, 1030, 1004, 1035};

// The object name "Edit<id>" is the only link between an edit and Edit(id); place is in dialog
// units.
QLineEdit* AddEdit(QWidget* parent, const CDialogUnits& du, const QRect& place, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("Edit%1").arg(id));
    edit->setGeometry(du.Rect(place.x(), place.y(), place.width(), place.height()));
    return edit;
}
} // namespace

CDlgSaveTarget::CDlgSaveTarget(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgSaveTarget"));
    setWindowTitle(QStringLiteral("Dialog"));
    ApplyDialogLook(this);
    const CDialogUnits du(font());
    setFixedSize(du.Size(425, 228));

    // The group box is only a frame: the radio button, labels and edits are children of the dialog
    // placed over it.
    auto* pstGroup = new QGroupBox(this);
    pstGroup->setGeometry(du.Rect(7, 7, 411, 72));
    // Both radio buttons share the dialog as parent, so Qt's auto-exclusivity makes checking one
    // uncheck the other.
    m_pst = new QRadioButton(QStringLiteral("Save in PST"), this);
    m_pst->setGeometry(du.Rect(15, 15, 120, 10));
    AddStatic(this, du, {25, 34, 80, 8}, QStringLiteral("PST File Path"));
    AddEdit(this, du, {110, 32, 270, 14}, 1023);
    m_browse = AddButton(this, du, {384, 32, 24, 14}, QStringLiteral("..."));
    AddStatic(this, du, {25, 56, 80, 8}, QStringLiteral("PST File Name"));
    AddEdit(this, du, {110, 54, 270, 14}, 1025);

    auto* serverGroup = new QGroupBox(this);
    serverGroup->setGeometry(du.Rect(7, 85, 411, 104));
    m_server = new QRadioButton(QStringLiteral("Save in Exchange Server"), this);
    m_server->setGeometry(du.Rect(15, 93, 150, 10));
    AddStatic(this, du, {25, 112, 80, 8}, QStringLiteral("Exchange Server Name*"));
    AddEdit(this, du, {110, 110, 270, 14}, 1029);
    AddStatic(this, du, {25, 130, 80, 8}, QStringLiteral("Exchange Mailbox*"));
    AddEdit(this, du, {110, 128, 270, 14}, 1030);
    AddStatic(this, du, {25, 148, 80, 8}, QStringLiteral("Password*"));
    // A password is never shown as typed.
    AddEdit(this, du, {110, 146, 270, 14}, 1004)->setEchoMode(QLineEdit::Password);
    AddStatic(this, du, {25, 166, 80, 8}, QStringLiteral("Domain*"));
    AddEdit(this, du, {110, 164, 270, 14}, 1035);
    QPushButton* check = AddButton(this, du, {384, 164, 28, 14}, QStringLiteral("Check"));
    // Named like the edits so it can be found by id, but it stays hidden and has no handler.
    check->setObjectName(QStringLiteral("Button1034"));
    check->hide();

    m_separate = new QCheckBox(QStringLiteral("Make Seprate folder for save items"), this);
    m_separate->setGeometry(du.Rect(15, 196, 200, 10));
    QPushButton* ok = AddButton(this, du, {310, 207, 50, 14}, QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = AddButton(this, du, {368, 207, 50, 14}, QStringLiteral("Cancel"));

    connect(m_pst, &QRadioButton::clicked, this, &CDlgSaveTarget::OnSaveInPst);
    connect(m_server, &QRadioButton::clicked, this, &CDlgSaveTarget::OnSaveInServer);
    connect(m_browse, &QPushButton::clicked, this, &CDlgSaveTarget::OnBrowseFolder);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns null when no edit carries that id; every id in the two lists is created in the
// constructor.
QLineEdit* CDlgSaveTarget::Edit(int id) const
{
    return findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(id));
}

void CDlgSaveTarget::OnSaveInPst()
{
    m_saveTarget = kPstFile;
    // The browse button only fills the PST path, so it follows the PST group.
    m_browse->setEnabled(true);
    for (int id : kPstEdits)
        Edit(id)->setEnabled(true);
    for (int id : kServerEdits)
        Edit(id)->setEnabled(false);
}

void CDlgSaveTarget::OnSaveInServer()
{
    m_saveTarget = kExchangeServer;
    m_browse->setEnabled(false);
    for (int id : kPstEdits)
        Edit(id)->setEnabled(false);
    for (int id : kServerEdits)
        Edit(id)->setEnabled(true);
}

void CDlgSaveTarget::OnBrowseFolder()
{
    // An empty URL means the chooser was cancelled.
    const QUrl chosen = FileChoosers().Folder(this, QString::fromLatin1(kBrowseTitle), QString());
    if (chosen.isEmpty())
        return;
    // Only the PST path edit, id 1023, receives the folder; a chosen folder that is not local
    // clears it.
    Edit(1023)->setText(chosen.isLocalFile() ? chosen.toLocalFile() : QString());
}
