#pragma once
// @short The temp-path dialog: asks for another temporary folder when the chosen one lacks space.

#include <QDialog>

class CLinkStatic;
class CXTBrowseEdit;
class QLineEdit;
class QPushButton;

class CDlgTempPath : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgTempPath(QWidget* parent = nullptr);

    /// Browse: a folder chooser that starts at the edit's folder; a chosen folder goes back into the edit.
    void OnBrowse();

    QLineEdit* FolderEdit() const { return m_folderEdit; }
    CLinkStatic* Link() const { return m_link; }
    CXTBrowseEdit* Chooser() const { return m_chooser; }
    QPushButton* BrowseButton() const { return m_browse; }

private:
    CLinkStatic* m_link = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    CXTBrowseEdit* m_chooser = nullptr;
    QPushButton* m_browse = nullptr;
};
