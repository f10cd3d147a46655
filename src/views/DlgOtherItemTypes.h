#pragma once
// @short The other-items panel: folder-type buttons over the list of tree folders of the pressed type.

#include <QIcon>
#include <QWidget>

class QLabel;
class QToolButton;
class QTreeView;
class QTreeWidgetItem;
class CItemTypeListCtrl;

class CDlgOtherItemTypes : public QWidget
{
    Q_OBJECT
public:
    static constexpr int IDD = 219;
    static constexpr int IDC_CALENDAR = 1034;
    static constexpr int IDC_CONTACTS = 1035;
    static constexpr int IDC_TASK = 1036;
    static constexpr int IDC_JOURNAL = 1037;
    static constexpr int IDC_NOTES = 1064;
    static constexpr int IDC_UP_DOWN = 1066;
    static constexpr int IDC_FOLDER_LIST = 1046;
    static constexpr int IDC_NO_ITEM = 1089;

    /// Folder-type numbers (tree images) each button looks for.
    static constexpr int kCalendarImage = 1;
    static constexpr int kContactsImage = 11;
    static constexpr int kTaskImage = 8;
    static constexpr int kJournalImage = 4;
    static constexpr int kNotesImage = 5;

    explicit CDlgOtherItemTypes(QWidget* parent = nullptr);
    ~CDlgOtherItemTypes() override;

    /// The folder pane's tree, which the panel lists and selects folders through.
    void SetFolderTree(QTreeView* tree) { m_folderTree = tree; }
    QTreeView* FolderTree() const { return m_folderTree; }

    void OnCalendar() { ShowFoldersOfType(kCalendarImage); }
    void OnContacts() { ShowFoldersOfType(kContactsImage); }
    void OnTask() { ShowFoldersOfType(kTaskImage); }
    void OnJournal() { ShowFoldersOfType(kJournalImage); }
    void OnNotes() { ShowFoldersOfType(kNotesImage); }
    void OnUpDown();
    /// A click in the folder list: the row's folder is selected in the tree and listed.
    void OnFolderClick();

    CItemTypeListCtrl* FolderList() const { return m_folderList; }
    QLabel* NoItemText() const { return m_noItem; }
    QToolButton* Button(int id) const;
    bool UpDownState() const { return m_upDown; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OnInitDialog();
    void ShowFoldersOfType(int number);
    void ExpandFolderPane();

    QToolButton* m_upDownButton = nullptr;
    QLabel* m_noItem = nullptr;
    QToolButton* m_notesButton = nullptr;
    QToolButton* m_journalButton = nullptr;
    QToolButton* m_taskButton = nullptr;
    QToolButton* m_contactsButton = nullptr;
    QToolButton* m_calendarButton = nullptr;
    CItemTypeListCtrl* m_folderList = nullptr;
    QTreeView* m_folderTree = nullptr;
    QList<QIcon> m_imageList;
    bool m_upDown = false;
    QIcon m_upIcon;
    QIcon m_downIcon;
};
