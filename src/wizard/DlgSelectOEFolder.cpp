/*
 * Shows the user's mail-store folders in a single-selection tree and hands back the chosen
 * folder's id and name. The constructor lays the widgets out in dialog units and then fills the
 * tree through OnInitDialog, so the tree is ready before exec(). OK runs OnOK, which reads the id
 * stored on the selected item; Cancel rejects and leaves the id 0 and the name empty.
 */
#include "wizard/DlgSelectOEFolder.h"

#include "frame/DialogUnits.h"
#include "frame/FrameColors.h"
#include "platform/MessageBox.h"
#include "wizard/OeStoreBrowser.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

CDlgSelectOEFolder::CDlgSelectOEFolder(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgSelectOEFolder"));
    setWindowTitle(QStringLiteral("Select Outlook Express Folder"));
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits du(font());
    // A fixed size in dialog units, converted to pixels for the dialog font just set, so the
    // layout follows that font.
    setFixedSize(du.Size(208, 202));
    // The light blue of the program's other dialogs; the tree keeps its white.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kCaptionBlue);
    setPalette(pal);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1088"));
    m_tree->setGeometry(du.Rect(7, 7, 194, 164));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setRootIsDecorated(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->header()->setStretchLastSection(true);
    // The selection stays as visible while the buttons have the focus.
    QPalette treePalette = m_tree->palette();
    treePalette.setColor(QPalette::Inactive, QPalette::Highlight, treePalette.color(QPalette::Active, QPalette::Highlight));
    treePalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         treePalette.color(QPalette::Active, QPalette::HighlightedText));
    // Only the tree's base is white; the dialog's window colour stays the caption blue set above.
    treePalette.setColor(QPalette::Base, Qt::white);
    m_tree->setPalette(treePalette);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setGeometry(du.Rect(51, 181, 50, 14));
    // The default button, so Enter runs OnOK as well.
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(du.Rect(113, 181, 50, 14));
    connect(m_ok, &QPushButton::clicked, this, &CDlgSelectOEFolder::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    OnInitDialog();
}

CDlgSelectOEFolder::~CDlgSelectOEFolder() = default;

void CDlgSelectOEFolder::OnInitDialog()
{
    // The store is opened for the filling only and let go at once.
    COeStoreBrowser browser;
    // When the store cannot be opened, the tree stays empty and the dialog still opens; OnOK then
    // finds nothing selected.
    if (browser.Initialize(m_tree))
        browser.FillFolderTree(FOLDERID_ROOT, nullptr);
}

void CDlgSelectOEFolder::OnOK()
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty()) {
        AfxMessageBox(QStringLiteral("Please Select Folder"), MB_OK, this);
        return;
    }
    // Single selection makes the first item the only one; the browser stored its id under this
    // same role.
    m_folderId = selected.first()->data(0, COeStoreBrowser::kFolderIdRole).toUInt();
    m_folderName = selected.first()->text(0);
    accept();
}
