/*
 * Builds a fixed-size dialog that asks for another temporary folder: a message, a link, a folder
 * edit with a Browse button, and OK and Cancel that only accept or reject, so the owner reads the
 * folder from the edit afterwards.
 */
#include "recovery/DlgTempPath.h"

#include "controls/BrowseEdit.h"
#include "controls/LinkStatic.h"
#include "frame/FrameColors.h"
#include "recovery/RecoveryLook.h"

#include <QLineEdit>
#include <QPushButton>

using namespace recoverylook;

CDlgTempPath::CDlgTempPath(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgTempPath"));
    setWindowTitle(QStringLiteral("Temp path selection"));
    ApplyDialogLook(this, kCaptionBlue);
    const CDialogUnits du(font());
    // Sizes and places here are in the units of `du`, taken from the dialog's font, so the layout
    // follows that font.
    setFixedSize(du.Size(263, 90));

    AddStatic(this, du, {7, 7, 249, 18},
              QStringLiteral("The selected temp folder path does not have sufficent space, please provide diffrent path "));
    // A link that follows nothing: its click reaches the dialog, which has no handler for it.
    m_link = AddLink(this, du, {7, 28, 200, 10}, QStringLiteral("To know more about the temp path please click here"));
    m_folderEdit = new QLineEdit(this);
    m_folderEdit->setGeometry(du.Rect(7, 44, 190, 14));
    m_browse = AddButton(this, du, {202, 44, 54, 14}, QStringLiteral("Browse"));
    m_chooser = new CXTBrowseEdit(this);
    m_chooser->SetMode(CXTBrowseEdit::FolderMode);
    // Kept hidden: only its folder chooser is used, from OnBrowse.
    m_chooser->hide();

    QPushButton* ok = AddButton(this, du, {150, 69, 50, 14}, QStringLiteral("OK"));
    // AddButton turns auto-default off, so Enter reaches OK only because it is made the default
    // here.
    ok->setDefault(true);
    QPushButton* cancel = AddButton(this, du, {206, 69, 50, 14}, QStringLiteral("Cancel"));
    connect(m_browse, &QPushButton::clicked, this, &CDlgTempPath::OnBrowse);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgTempPath::OnBrowse()
{
    m_chooser->SetText(m_folderEdit->text());
    m_chooser->ChooseFolder();
    // An empty chooser text leaves the edit as it was.
    if (!m_chooser->Text().isEmpty())
        m_folderEdit->setText(m_chooser->Text());
}
