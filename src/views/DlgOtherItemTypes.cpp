/*
 * Builds a panel of folder-type buttons above a list of the folder tree's folders of the pressed
 * type. Each type button calls ShowFoldersOfType, which fills the list from the tree set through
 * SetFolderTree or shows "No item to display" when nothing matches. Every listing and every press
 * of the up/down button also asks the main frame to expand its folder pane. Clicking a listed
 * folder selects it in the tree and posts WM_FOLDER_SELECTED with its path to the top-level
 * window. An application-wide filter swallows Return, Enter and Escape for the panel's own
 * widgets.
 */
#include "views/DlgOtherItemTypes.h"

#include "frame/FrameMessages.h"
#include "frame/MainFrame.h"
#include "views/ItemTypeListCtrl.h"
#include "views/OtherItemFolders.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QTreeView>

namespace {
// Dialog units of the panel's 8-point font, in pixels.
QRect Dlu(int x, int y, int w, int h)
{
    // Integer division truncates. For example, the panel's 299 x 163 units become 448 x 264
    // pixels, and a 21-unit button row becomes 34 pixels high.
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}

QIcon Picture(int number)
{
    return QIcon(QStringLiteral(":/viewpreview/icon%1.svg").arg(number));
}

// This is the first pixel row below the 34-pixel button row. resizeEvent places both the list and
// the no-item text from here down.
constexpr int kListTop = 35;
}

CDlgOtherItemTypes::CDlgOtherItemTypes(QWidget* parent)
    : QWidget(parent)
    , m_upIcon(Picture(232))
    , m_downIcon(Picture(233))
{
    setObjectName(QStringLiteral("CDlgOtherItemTypes"));
    resize(Dlu(0, 0, 299, 163).size());
    // Every button sits in the top row at a horizontal offset given in dialog units. Calendar is
    // at 0, then Contacts, Task, Journal, Notes, and up/down at 121.
    auto makeButton = [this](int id, int x, int w) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("button%1").arg(id));
        b->setGeometry(Dlu(x, 0, w, 21));
        b->setIconSize(QSize(16, 16));
        b->setAutoRaise(true);
        return b;
    };
    m_upDownButton = makeButton(IDC_UP_DOWN, 121, 19);
    // The leading line breaks push the message down inside the label.
    m_noItem = new QLabel(QStringLiteral("\r\n\r\n\r\nNo item to display"), this);
    m_noItem->setObjectName(QStringLiteral("static%1").arg(IDC_NO_ITEM));
    m_noItem->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_noItem->setGeometry(Dlu(195, 74, 94, 8));
    m_notesButton = makeButton(IDC_NOTES, 96, 24);
    m_journalButton = makeButton(IDC_JOURNAL, 72, 24);
    m_taskButton = makeButton(IDC_TASK, 48, 24);
    m_contactsButton = makeButton(IDC_CONTACTS, 24, 24);
    m_calendarButton = makeButton(IDC_CALENDAR, 0, 24);
    m_folderList = new CItemTypeListCtrl(this);
    m_folderList->setObjectName(QStringLiteral("list%1").arg(IDC_FOLDER_LIST));
    m_folderList->setGeometry(Dlu(7, 100, 78, 50));
    // The list stays hidden until a listing finds at least one folder.
    m_folderList->hide();

    connect(m_calendarButton, &QToolButton::clicked, this, &CDlgOtherItemTypes::OnCalendar);
    connect(m_contactsButton, &QToolButton::clicked, this, &CDlgOtherItemTypes::OnContacts);
    connect(m_taskButton, &QToolButton::clicked, this, &CDlgOtherItemTypes::OnTask);
    connect(m_journalButton, &QToolButton::clicked, this, &CDlgOtherItemTypes::OnJournal);
    connect(m_notesButton, &QToolButton::clicked, this, &CDlgOtherItemTypes::OnNotes);
    connect(m_upDownButton, &QToolButton::clicked, this, &CDlgOtherItemTypes::OnUpDown);
    connect(m_folderList, &QTreeWidget::itemClicked, this, &CDlgOtherItemTypes::OnFolderClick);
    // Needed for eventFilter to see key events aimed at the child controls before they handle
    // them.
    qApp->installEventFilter(this);
    OnInitDialog();
}

CDlgOtherItemTypes::~CDlgOtherItemTypes() = default;

bool CDlgOtherItemTypes::OnInitDialog()
{
    m_calendarButton->setIcon(Picture(165));
    m_contactsButton->setIcon(Picture(166));
    m_taskButton->setIcon(Picture(167));
    m_journalButton->setIcon(Picture(168));
    m_notesButton->setIcon(Picture(169));
    m_upDownButton->setIcon(m_upIcon);

    m_calendarButton->setToolTip(QStringLiteral("Calendar"));
    m_contactsButton->setToolTip(QStringLiteral("Contacts"));
    m_taskButton->setToolTip(QStringLiteral("Task"));
    m_journalButton->setToolTip(QStringLiteral("Journal"));
    m_notesButton->setToolTip(QStringLiteral("Notes"));
    m_upDownButton->setToolTip(QStringLiteral("Up"));

    // Column 1 is a hidden marker column. ShowFoldersOfType writes ".." there for bold rows, and
    // CItemTypeListCtrl reads it to pick a bold font.
    m_folderList->setColumnCount(2);
    m_folderList->setHeaderLabels({ QStringLiteral("Folder Path"), QStringLiteral("Folder Path") });
    m_folderList->setColumnWidth(0, 1000);
    m_folderList->setColumnHidden(1, true);
    m_folderList->setRootIsDecorated(false);

    // Eleven folder-type pictures from one strip, then the contact card and the house with a clock.
    const QPixmap strip(QStringLiteral(":/viewpreview/bitmap170.svg"));
    // This fills m_imageList, which row.image indexes: 0-10 are 16-pixel slices of the strip, 11
    // is picture 166 and 12 is picture 173.
    for (int i = 0; i < 11; ++i)
        m_imageList.append(QIcon(strip.copy(i * 16, 0, 16, 16)));
    m_imageList.append(Picture(166));
    m_imageList.append(Picture(173));

    m_folderList->setAllColumnsShowFocus(true);
    m_folderList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_folderList->setSortingEnabled(false);
    m_folderList->setStyleSheet(QStringLiteral("QTreeView::item { border-bottom: 1px solid #d8d8d8; }"));
    return true;
}

QToolButton* CDlgOtherItemTypes::Button(int id) const
{
    switch (id) {
    case IDC_CALENDAR: return m_calendarButton;
    case IDC_CONTACTS: return m_contactsButton;
    case IDC_TASK: return m_taskButton;
    case IDC_JOURNAL: return m_journalButton;
    case IDC_NOTES: return m_notesButton;
    case IDC_UP_DOWN: return m_upDownButton;
    default: return nullptr;
    }
}

void CDlgOtherItemTypes::ShowFoldersOfType(int number)
{
    // The old listing is cleared first, so pressing the same type twice never duplicates rows.
    m_folderList->clear();
    // Without a tree or model, the list stays empty and falls through to the no-item text below.
    if (m_folderTree && m_folderTree->model()) {
        m_folderList->show();
        m_noItem->hide();
        const QModelIndex root = m_folderTree->rootIndex();
        const QModelIndex first = m_folderTree->model()->index(0, 0, root);
        QList<OtherItemFolderRow> rows;
        if (first.isValid())
            ListFoldersOfType(first, number, rows, root);
        for (const OtherItemFolderRow& row : rows) {
            auto* item = new QTreeWidgetItem(m_folderList);
            item->setText(0, row.path);
            // value() returns an empty icon for an image number outside the list, rather than
            // failing.
            item->setIcon(0, m_imageList.value(row.image));
            // A persistent index keeps following the folder as the tree model changes.
            // OnFolderClick checks that it is still valid.
            item->setData(0, Qt::UserRole, QVariant::fromValue(row.item));
            if (row.bold)
                item->setText(1, QStringLiteral(".."));
        }
    }
    // This also covers a tree whose search found no folder of this type.
    if (m_folderList->topLevelItemCount() == 0) {
        m_folderList->hide();
        m_noItem->show();
    }
    // The folder pane is expanded whether or not anything was found.
    ExpandFolderPane();
}

void CDlgOtherItemTypes::OnUpDown()
{
    // Each press flips the state. The icon and tooltip then show the direction of the next press.
    m_upDown = !m_upDown;
    ExpandFolderPane();
    m_upDownButton->setIcon(m_upDown ? m_downIcon : m_upIcon);
    m_upDownButton->setToolTip(m_upDown ? QStringLiteral("Down") : QStringLiteral("Up"));
}

void CDlgOtherItemTypes::OnFolderClick()
{
    const QTreeWidgetItem* row = m_folderList->currentItem();
    if (!row || !m_folderTree)
        return;
    const QPersistentModelIndex item = row->data(0, Qt::UserRole).value<QPersistentModelIndex>();
    // The folder may have left the tree since the list was made.
    if (!item.isValid())
        return;
    m_folderTree->setCurrentIndex(item);
    const QString path = item.data(QFileSystemModel::FilePathRole).toString();
    // The event is posted, not sent, so the frame handles the selection after this click returns.
    QCoreApplication::postEvent(window(), new CFrameMessage(WM_FOLDER_SELECTED, path));
}

void CDlgOtherItemTypes::ExpandFolderPane()
{
    // This does nothing when the panel's window is not a CMainFrame.
    if (auto* frame = qobject_cast<CMainFrame*>(window()))
        frame->ExpandFolderPane();
}

void CDlgOtherItemTypes::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // qMax keeps the height at zero rather than negative when the panel is shorter than the button
    // row.
    const QRect below(0, kListTop, width(), qMax(0, height() - kListTop));
    m_folderList->setGeometry(below);
    m_noItem->setGeometry(below);
}

// Both presses and releases are swallowed, but only for the panel and its descendants. Other keys,
// and these keys in other windows, pass through.
bool CDlgOtherItemTypes::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and Escape reach the panel's controls as a key without code, that is as nothing.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* w = static_cast<QWidget*>(watched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && (w == this || isAncestorOf(w)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
