/*
 * Collects the source paths for a repair: the store file and the temporary folder, plus a log
 * folder and an STM file whose rows stay hidden. Every widget is named "<kind><id>", so Button(id)
 * and Static(id) find it through findChild. Picking a store, by browsing or through the search
 * dialog, also fills the log folder and the first STM file from the store's folder. OnOkButton
 * reads all four combos, runs the shared checks with an in-use test that skips the exempt paths,
 * and either shows the first failure or creates the working folder, saves each combo's history and
 * accepts.
 */
#include "recovery/DlgSourceSelection.h"

#include "controls/BrowseEdit.h"
#include "controls/HistoryCombo.h"
#include "controls/LinkStatic.h"
#include "frame/FrameColors.h"
#include "platform/MessageBox.h"
#include "recovery/DlgSearchPstFiles.h"
#include "recovery/RecoveryLook.h"
#include "recovery/SourceSelectionRules.h"

#include <QLabel>
#include <QPushButton>

using namespace recoverylook;

namespace {

// The combo is named "Combo<id>" and placed in dialog units.
CHistoryCombo* AddCombo(QWidget* parent, const CDialogUnits& du, const QRect& place, int id)
{
    auto* combo = new CHistoryCombo(false, parent);
    combo->setObjectName(QStringLiteral("Combo%1").arg(id));
    combo->setGeometry(du.Rect(place.x(), place.y(), place.width(), place.height()));
    return combo;
}

// For example kind "Button" and id 1034 give "Button1034", the name Button(1034) looks up.
void Name(QWidget* widget, const char* kind, int id)
{
    widget->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(id));
}

} // namespace

CDlgSourceSelection::CDlgSourceSelection(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgSourceSelection"));
    setWindowTitle(QStringLiteral("Source file selection"));
    ApplyDialogLook(this, kCaptionBlue);
    const CDialogUnits du(font());
    setFixedSize(du.Size(436, 154));

    Name(AddStatic(this, du, {7, 7, 422, 10},
                   QStringLiteral("Please click the Browse button and select the source exchange .edb database and other required files. ")),
         "Static", 1062);

    // The store row.
    Name(AddStatic(this, du, {7, 30, 72, 10}, QStringLiteral("*Select .edb file ")), "Static", 1053);
    m_pstCombo = AddCombo(this, du, {82, 28, 234, 14}, IDC_PST_COMBO);
    Name(AddButton(this, du, {322, 28, 50, 14}, QStringLiteral("&Browse")), "Button", 1034);
    Name(AddButton(this, du, {378, 28, 50, 14}, QStringLiteral("&Search ")), "Button", 1064);
    Name(AddStatic(this, du, {82, 44, 290, 10}, QStringLiteral("Select the corrupted exchange .edb database"), recoverylook::kHintGreen), "Static", 1074);

    // The temporary folder row.
    Name(AddStatic(this, du, {7, 62, 72, 10}, QStringLiteral("Select temp path")), "Static", 1061);
    m_tempCombo = AddCombo(this, du, {82, 60, 234, 14}, IDC_TEMP_COMBO);
    Name(AddButton(this, du, {322, 60, 50, 14}, QStringLiteral("B&rowse")), "Button", 1037);
    Name(AddStatic(this, du, {82, 76, 290, 10},
                   QStringLiteral("Select the path for creating temporary files during the repair process"), recoverylook::kHintGreen),
         "Static", 1077);

    // The log folder and STM rows are hidden, yet every handler still reads and fills their combos.
    Name(AddStatic(this, du, {7, 94, 72, 10}, QStringLiteral("Select log file(s) path")), "Static", 1056);
    m_logCombo = AddCombo(this, du, {82, 92, 234, 14}, IDC_LOG_COMBO);
    Name(AddButton(this, du, {322, 92, 50, 14}, QStringLiteral("Browse")), "Button", 1035);
    Name(AddStatic(this, du, {82, 108, 290, 10},
                   QStringLiteral("Select the path where exchange transaction log files are stored, *.log, *pat, *.chk files"),
                   recoverylook::kHintGreen),
         "Static", 1075);
    // The STM row takes the same place as the log row; both are hidden below.
    Name(AddStatic(this, du, {7, 94, 72, 10}, QStringLiteral("Select .stm file")), "Static", 1057);
    m_stmCombo = AddCombo(this, du, {82, 92, 234, 14}, IDC_STM_COMBO);
    Name(AddButton(this, du, {322, 92, 50, 14}, QStringLiteral("Browse")), "Button", 1036);
    Name(AddStatic(this, du, {82, 108, 290, 10}, QStringLiteral("Select the .stm file"), recoverylook::kHintGreen), "Static", 1076);
    // Hidden rather than left out, so lookups by id and the combos still work.
    for (int id : {1074, 1056, 1075, 1057, 1076})
        Static(id)->hide();
    for (int id : {1035, 1036})
        Button(id)->hide();
    m_logCombo->hide();
    m_stmCombo->hide();

    m_chooser = new CXTBrowseEdit(this);
    Name(m_chooser, "BrowseEdit", 1063);
    m_chooser->hide();

    m_helpLink = AddLink(this, du, {7, 134, 200, 10}, QStringLiteral("To know more about this step, please click here."));
    Name(m_helpLink, "Link", 1065);
    QPushButton* ok = AddButton(this, du, {322, 132, 50, 14}, QStringLiteral("&Ok"));
    Name(ok, "Button", 1098);
    ok->setDefault(true);
    Name(AddButton(this, du, {378, 132, 50, 14}, QStringLiteral("&Cancel")), "Button", 1099);

    // The buttons are found by name, so these connections must follow the Name calls above.
    connect(Button(1034), &QPushButton::clicked, this, &CDlgSourceSelection::OnBrowseStore);
    connect(Button(1035), &QPushButton::clicked, this, &CDlgSourceSelection::OnBrowseLogFolder);
    connect(Button(1036), &QPushButton::clicked, this, &CDlgSourceSelection::OnBrowseStmFile);
    connect(Button(1037), &QPushButton::clicked, this, &CDlgSourceSelection::OnBrowseTempFolder);
    connect(Button(1064), &QPushButton::clicked, this, &CDlgSourceSelection::OnSearchStore);
    connect(m_helpLink, &CLinkStatic::clicked, this, &CDlgSourceSelection::OnHelpLink);
    connect(ok, &QPushButton::clicked, this, &CDlgSourceSelection::OnOkButton);
    connect(Button(1099), &QPushButton::clicked, this, &QDialog::reject);
}

// Returns null when no button carries that id.
QPushButton* CDlgSourceSelection::Button(int id) const
{
    return findChild<QPushButton*>(QStringLiteral("Button%1").arg(id));
}

QLabel* CDlgSourceSelection::Static(int id) const
{
    return findChild<QLabel*>(QStringLiteral("Static%1").arg(id));
}

void CDlgSourceSelection::SetExemptPaths(const QString& first, const QString& second)
{
    // Replaces any earlier pair.
    m_exemptPaths = {first, second};
}

bool CDlgSourceSelection::IsFileInUse(const QString& path) const
{
    // The qualified call reaches the free function, not this member.
    return ::IsFileInUse(path, m_exemptPaths);
}

void CDlgSourceSelection::TakeStorePath(const QString& path)
{
    m_pstCombo->setEditText(path);
    // For "/data/a.edb" the separator is at 5, so the log folder becomes "/data" and the STM file
    // is looked for in "/data/". A path with no slash, or only a leading one, leaves both
    // untouched.
    const qsizetype separator = path.lastIndexOf(QLatin1Char('/'));
    if (separator > 0) {
        const QString folder = path.left(separator);
        m_logCombo->setEditText(folder);
        m_stmCombo->setEditText(FindFirstStmFile(folder + QLatin1Char('/')));
    }
}

void CDlgSourceSelection::OnBrowseStore()
{
    m_chooser->SetFilter(QString::fromLatin1(kStoreFilter));
    m_chooser->SetText(QString());
    m_chooser->ChooseFile();
    if (!m_chooser->Text().isEmpty())
        TakeStorePath(m_chooser->Text());
}

void CDlgSourceSelection::OnSearchStore()
{
    // A separate modal dialog with no parent; only an accepted choice is taken.
    CDlgSearchPstFiles search(nullptr);
    if (search.exec() == QDialog::Accepted)
        TakeStorePath(search.GetSelectedPath());
}

void CDlgSourceSelection::OnBrowseStmFile()
{
    m_chooser->SetFilter(QString::fromLatin1(kStmFilter));
    m_chooser->SetText(QString());
    m_chooser->ChooseFile();
    if (!m_chooser->Text().isEmpty())
        m_stmCombo->setEditText(m_chooser->Text());
}

void CDlgSourceSelection::BrowseFolderInto(CHistoryCombo* combo)
{
    // The chooser starts from the combo's current text; an empty result means cancel and leaves
    // the combo as it was.
    m_chooser->SetText(combo->currentText());
    m_chooser->ChooseFolder();
    if (!m_chooser->Text().isEmpty())
        combo->setEditText(m_chooser->Text());
}

void CDlgSourceSelection::OnBrowseLogFolder()
{
    BrowseFolderInto(m_logCombo);
}

void CDlgSourceSelection::OnBrowseTempFolder()
{
    BrowseFolderInto(m_tempCombo);
}

void CDlgSourceSelection::OnHelpLink()
{
    // Sent with no owner window, unlike the rebuild-result dialog.
    SendHelpLink(kHelpLinkNumber);
}

void CDlgSourceSelection::OnOkButton()
{
    m_logFolder = m_logCombo->currentText();
    m_pstFile = m_pstCombo->currentText();
    m_stmFile = m_stmCombo->currentText();
    m_workingFolder = m_tempCombo->currentText();

    // The paths are checked in this order and the first failure's message is returned; an empty
    // message means every check passed.
    const QString failure = sourceselection::FirstFailedCheck({m_logFolder, m_pstFile, m_stmFile, m_workingFolder},
                                                              [this](const QString& path) { return IsFileInUse(path); });
    if (!failure.isEmpty()) {
        AfxMessageBox(failure, MB_OK, this);
        return;
    }
    // The folder actually created replaces the typed one, and it is what callers read afterwards.
    m_workingFolder = CreateWorkingFolder(m_workingFolder);

    // Histories are saved only once the checks pass, so a rejected path is not remembered.
    for (CHistoryCombo* combo : {m_tempCombo, m_stmCombo, m_logCombo, m_pstCombo})
        combo->SaveHistory(true);
    accept();
}
