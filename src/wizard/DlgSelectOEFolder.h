#pragma once
// @short The Outlook Express folder picker: the user's mail folders in a tree; OK gives the picked
// folder's id and name.

#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;

class CDlgSelectOEFolder : public QDialog
{
    Q_OBJECT
public:
    /// The store is read when the dialog is made; run it with exec().
    explicit CDlgSelectOEFolder(QWidget* parent = nullptr);
    ~CDlgSelectOEFolder() override;

    /// The picked folder's id: set by OK only.
    quint32 PickedFolderId() const { return m_folderId; }
    /// The picked folder's name: empty until OK, and after Cancel.
    QString PickedFolderName() const { return m_folderName; }

    QTreeWidget* Tree() const { return m_tree; }
    QPushButton* OkButton() const { return m_ok; }

    /// Fills the tree from the store's root folder; an unavailable store leaves it empty.
    void OnInitDialog();
    /// Takes the selected folder and ends the dialog; with none selected it asks for one and stays.
    void OnOK();

private:
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_ok = nullptr;
    quint32 m_folderId = 0;
    QString m_folderName;
};
