/*
 * Save-wizard destination page: a read-only path box filled by Browse and a checkbox for the
 * hierarchy from Top. On activation its texts come from savewizard::DestinationTexts for the
 * output that the family and store choices give. Browse opens the folder picker for an Outlook
 * Express store and a directory dialog otherwise. Next checks the box text with
 * savewizard::CheckDestination; a refusal is shown and keeps the page. An accepted text becomes
 * m_destination.
 */
#include "wizard/DlgSaving3.h"

#include "platform/MessageBox.h"
#include "wizard/MelkoPropSheet.h"
#include "wizard/DlgSelectOEFolder.h"
#include "wizard/SaveWizardRules.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDlgSaving3::CDlgSaving3(QWidget* parent)
    : CSavingPage(QSize(416, 164), parent)
{
    setObjectName(QStringLiteral("CDlgSaving3"));
    m_heading = AddText(7, 7, 402, 16, QString(), true);
    m_pathLabel = AddText(25, 35, 100, 10, QStringLiteral("Saving Path"), true);
    m_destinationBox = new QLineEdit(this);
    m_destinationBox->setGeometry(Units().Rect(25, 48, 310, 14));
    // Read-only, so only Browse can change the destination.
    m_destinationBox->setReadOnly(true);
    // The read-only box stays white on the light-blue page.
    QPalette boxPalette = m_destinationBox->palette();
    boxPalette.setColor(QPalette::Base, Qt::white);
    m_destinationBox->setPalette(boxPalette);
    m_browse = new QPushButton(QStringLiteral("&Browse"), this);
    m_browse->setGeometry(Units().Rect(342, 48, 50, 14));
    // Without auto-default, the button does not become the default when it has focus, so Enter
    // does not open the browser.
    m_browse->setAutoDefault(false);
    m_help1 = AddText(25, 67, 380, 12, QString(), false);
    m_fromTop = new QCheckBox(QStringLiteral("Hierarchy starts from Top of the personal folder in Outlook"), this);
    m_fromTop->setGeometry(Units().Rect(25, 90, 380, 12));
    m_fromTop->setFont(BoldFont());
    m_help2 = AddText(40, 105, 365, 22,
                      QStringLiteral("Select this option to enlist the selected folders from Top of Personal Folder in "
                                     "hierarchy"),
                      false);
    connect(m_browse, &QPushButton::clicked, this, &CDlgSaving3::OnBrowse);
}

void CDlgSaving3::OnSetActive()
{
    Sheet()->setWindowTitle(savewizard::PageCaption(savewizard::kDestinationPage));
    const savewizard::PageTexts texts =
        savewizard::DestinationTexts(OutputOf(Sheet()->m_outputFamily, Sheet()->m_store));
    m_help1->setText(texts.help1);
    m_heading->setText(texts.heading);
}

void CDlgSaving3::OnBrowse()
{
    CSaveChoices& choices = Sheet()->SaveChoices();
    // This reads the output kind from SaveChoices, while activation and Next read the sheet's
    // members. Pages 0 and 1 write both together.
    if (OutputOf(choices.outputFamily, choices.store) == SaveOutput::OeStore) {
        CDlgSelectOEFolder picker(nullptr);
        if (picker.exec() == QDialog::Accepted) {
            // The picked folder id is stored in the choices and the page only when the picker is
            // accepted.
            choices.oeParentFolderId = picker.PickedFolderId();
            m_oeParentFolderId = picker.PickedFolderId();
        }
        m_destinationBox->setText(picker.PickedFolderName());
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(this, QString::fromLatin1(kBrowseTitle), QDir::homePath());
    // A cancelled directory dialog leaves the box and the choices unchanged.
    if (folder.isEmpty())
        return;
    // Qt's separators are turned into the platform's own, for example "C:/Out" becomes "C:\Out" on
    // Windows.
    const QString path = QDir::toNativeSeparators(folder);
    m_destinationBox->setText(path);
    choices.lastBrowsedFolder = path;
}

bool CDlgSaving3::validatePage()
{
    // The checkbox is recorded before the destination check, so a refused Next still keeps it.
    m_hierarchyFromTop = m_fromTop->isChecked() ? 1 : 0;
    const QString text = m_destinationBox->text();
    const QString refusal = savewizard::CheckDestination(text, OutputOf(Sheet()->m_outputFamily, Sheet()->m_store));
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK, this);
        return false;
    }
    // m_destination changes only when the destination is accepted.
    m_destination = text;
    return true;
}
